#pragma once
// A minimal SMTP server on 127.0.0.1 (a free port) that runs on the test's own event loop: it
// greets, answers every command with 250 (EHLO with EhloReply, DATA with 354, RCPT TO with
// RcptReply, AUTH with AuthReply, QUIT with 221 and a close) and takes the message data up to its end-of-data line. OnCommand runs for each command line before the
// reply, while the window waits for it. One reply may be held back until Release().
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>

namespace apptest {

class LoopbackSmtp {
public:
    LoopbackSmtp();
    quint16 Port() const { return FServer.serverPort(); }

    std::string EhloReply = "250 ok";  // its lines joined by CR LF
    std::string RcptReply = "250 ok";
    std::string AuthReply = "235 2.7.0 accepted";
    std::function<void(const std::string& command)> OnCommand;
    // The reply to the first command line that starts with HoldReplyTo ("." for the message
    // data) is held back; OnHold runs then, and Release() sends it.
    std::string HoldReplyTo;
    std::function<void()> OnHold;
    void Release();
    std::string Commands;  // the command lines received, each ending with CR LF
    std::string Data;      // the message data, end-of-data line included

private:
    void Read();
    void Reply(const std::string& line, const std::string& answered);

    QTcpServer FServer;
    QTcpSocket* FClient = nullptr;  // owned by FServer
    std::string FPending;
    bool FInData = false;
    std::string FHeld;  // a reply held back
};

}  // namespace apptest

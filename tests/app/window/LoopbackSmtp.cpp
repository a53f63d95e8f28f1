/*
 * Implements the loopback server. The constructor listens on a free local port and, for each
 * accepted connection, sends the greeting and sends readyRead to Read. Read collects incoming
 * bytes in FPending and takes out whole command lines or, after DATA, everything up to the
 * end-of-data line. It records both and passes each reply through Reply, which can keep one reply
 * in FHeld until Release writes it.
 */
#include "tests/app/window/LoopbackSmtp.h"

namespace apptest {

LoopbackSmtp::LoopbackSmtp() {
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
        // Only the latest connection is kept in FClient, so a second connection takes over all
        // later replies.
        FClient = FServer.nextPendingConnection();
        QObject::connect(FClient, &QTcpSocket::readyRead, [this] { Read(); });
        FClient->write("220 loopback ready\r\n");
    });
}

void LoopbackSmtp::Read() {
    FPending += FClient->readAll().toStdString();
    for (;;) {
        if (FInData) {
            // In data mode nothing is taken out until the CR LF . CR LF terminator has arrived; a
            // partial message waits for the next readyRead.
            const auto end = FPending.find("\r\n.\r\n");
            if (end == std::string::npos) return;
            // end + 5 keeps the terminator in Data: for "Hi\r\n.\r\n", end is 2 and all 7 bytes
            // move.
            Data += FPending.substr(0, end + 5);
            FPending.erase(0, end + 5);
            FInData = false;
            Reply("250 queued", ".");
            continue;
        }
        const auto eol = FPending.find("\r\n");
        if (eol == std::string::npos) return;
        const std::string line = FPending.substr(0, eol);
        FPending.erase(0, eol + 2);
        Commands += line + "\r\n";
        if (OnCommand) OnCommand(line);
        std::string reply = "250 ok";
        // QUIT returns before Reply, so its 221 can never be held, and any bytes after it stay in
        // FPending.
        if (line == "QUIT") {
            FClient->write("221 bye\r\n");
            FClient->disconnectFromHost();
            return;
        }
        if (line.starts_with("DATA")) {
            reply = "354 go ahead";
            FInData = true;
        } else if (line.starts_with("EHLO")) {
            reply = EhloReply;
        } else if (line.starts_with("AUTH")) {
            reply = AuthReply;
        } else if (line.starts_with("RCPT")) {
            reply = RcptReply;
        }
        Reply(reply, line);
    }
}

// Sends `line` unless what it answers (a command, or "." for the data) is to be held.
void LoopbackSmtp::Reply(const std::string& line, const std::string& answered) {
    // The hold works only once: clearing HoldReplyTo lets later matching replies go out at once.
    if (!HoldReplyTo.empty() && answered.starts_with(HoldReplyTo)) {
        HoldReplyTo.clear();
        FHeld = line + "\r\n";
        if (OnHold) OnHold();
        return;
    }
    FClient->write((line + "\r\n").c_str());
}

void LoopbackSmtp::Release() {
    // A client that has already disconnected gets nothing, but the held reply is dropped either
    // way.
    if (FClient->state() == QAbstractSocket::ConnectedState) FClient->write(FHeld.c_str());
    FHeld.clear();
}

}  // namespace apptest

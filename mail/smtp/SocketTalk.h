#pragma once
// A send-and-wait conversation over a TCP client socket, run on the application's event loop:
// send a text, then wait until the peer's reply is complete, the time-out passes, the socket
// fails or the connection closes. Replies are assembled by TReplyReader; the wait returns how
// it ended, the reply included, and judging it is left to the owner.
#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/smtp/SmtpReply.h"
#include "mail/smtp/TlsPolicy.h"
#include "support/DataOut.h"

class QSslError;
class QSslSocket;
class QTcpSocket;

namespace ruzo {

class TDotStuffer;

// The kinds of socket failure.
// eeCertificate: the server's certificate was not accepted; eeHandshake: the TLS handshake
// failed otherwise (a protocol error, no common version).
enum class TErrorEvent : std::uint8_t { eeLookup, eeConnect, eeSend, eeReceive, eeCertificate, eeHandshake };

// How a wait ended.
enum class TWaitEnd : std::uint8_t {
    None,          // the wait has not ended
    Reply,         // a complete reply arrived
    EarlyReply,    // a complete reply arrived before all of our text was sent; never a success
    TimeOut,       // no complete reply in time, or the peer stopped taking data
    SocketError,   // see ErrorKind and ErrorText
    Disconnected,  // the connection closed, or was not open for a send
    ReplyTooLong,  // the reply outgrew TReplyReader::MaxReplyBytes
    ReplyTooSlow,  // pieces kept coming, but no complete reply by the deadline (2 time-outs)
    Aborted,       // a handler threw; ErrorText holds its message
    Encrypted,     // the TLS handshake that Handshake() awaited completed
    TlsFailed,     // the certificate was not accepted or the handshake failed: see ErrorKind
    Cancelled,     // Cancel() ended it and dropped the connection
};

// The one record of a wait. The first way it ended is kept: what follows in the same round of
// events does not rewrite it.
struct TWaitOutcome {
    TWaitEnd End = TWaitEnd::None;
    TSmtpReply Reply;                                 // once the awaited reply is complete
    TErrorEvent ErrorKind = TErrorEvent::eeConnect;  // with SocketError and TlsFailed
    // With SocketError, Qt's description; with TlsFailed, why; with Aborted, the message.
    std::string ErrorText;
};

// Raised while a long text goes out in chunks: Total and Current count the text's bytes, those
// of message data before transparency dots.
using TProgressEvent = std::function<void(QObject* sender, std::int64_t total, std::int64_t current)>;
// Hands the whole message data to `out` piece by piece; false when out stopped it.
using TDataWriter = std::function<bool(const klv::TDataOut& out)>;

class TSocketTalk : public QObject {
public:
    // Largest TimeOut in seconds: twice it, in milliseconds, must fit a timer interval.
    static constexpr int MaxTimeOut = 1073741;

    explicit TSocketTalk(QObject* owner = nullptr);
    ~TSocketTalk() override;  // closes an open connection at once

    // Reply time-out in seconds; 0 waits without limit. Values outside 0..MaxTimeOut are
    // refused with ERangeError when a wait is prepared or started.
    void SetTimeOut(int seconds) { FTimeOut = seconds; }
    int TimeOut() const { return FTimeOut; }
    // How many time-outs after its wait began a reply that keeps dripping ends it: 2 unless
    // set, 1 for a wait that must never outlast one time-out (values are kept within 1..2).
    void SetDeadlineTimeOuts(int timeOuts) { FDeadlineTimeOuts = std::clamp(timeOuts, 1, 2); }
    // Test seam: the length of one TimeOut unit (one second in production).
    void SetTimeUnit(std::chrono::milliseconds unit) { FTimeUnit = unit; }
    // Chunk size for the next send only; 0 sends without progress notifications.
    void SetPacketSize(int bytes) { FPacketSize = bytes; }

    // Prepares the wait for a reply that answers no text of ours (the greeting): the time-out
    // starts now, so lookup, connecting and the greeting share it. Open the socket next.
    void ExpectReply();
    // Sends `text` whole, or in PacketSize chunks with progress, and prepares the wait for
    // its reply; the time-out starts in WaitReply.
    void Talk(std::string_view text);
    // Sends the `size` bytes that `write` produces as one message data text, with transparency
    // applied and the end-of-data line in the same write as the data's end; otherwise as Talk.
    // What `write` throws passes through, the end-of-data line unsent.
    void TalkData(std::uint64_t size, const TDataWriter& write);
    // Keeps the application's events flowing until the prepared wait has ended, and returns
    // how it ended; a reply that is not complete by the deadline after its wait began ends
    // it too.
    const TWaitOutcome& WaitReply();

    // Starts lookup and connection in the background; their failures end the wait. A port
    // outside 1-65535 or an address that does not parse ends it at once as a connect error
    // and raises ESocketError.
    void OpenHost(const std::string& host, int port);
    void OpenAddress(const std::string& address, int port);
    bool Active() const;
    // True while the connection is open and its TLS handshake has completed.
    bool Encrypted() const;
    // Makes the following opens TLS-capable under `policy`, the certificate checked against
    // `peerName`, the server's name as the user wrote it. With tmImplicit the handshake starts
    // as the connection opens and shares the greeting's wait. Only a connection that wants TLS
    // calls it, as it brings in the TLS backend.
    void UseTls(const TTlsPolicy& policy, const std::string& peerName);
    // RFC 3207: starts the TLS handshake on the open connection and waits for it under the
    // time-out; it ends as Encrypted, TlsFailed, TimeOut or a lost connection.
    const TWaitOutcome& Handshake();
    // Bytes received after the last complete reply, read already or still buffered.
    std::size_t StrayBytes() const;
    // Drops the connection at once, without a closing command.
    void Close();
    // Ends the wait under way as Cancelled and drops the connection at once, without a closing
    // command; a send under way stops before its next piece. Every wait prepared after it ends
    // at once as Cancelled too, up to the next ExpectReply (a new connection's greeting).
    void Cancel();
    std::string LocalAddress() const;  // numeric address of our end of the connection
    // The system's name for this machine (gethostname); no DNS lookup.
    static std::string LocalHostName();

    bool Waiting() const { return FWaiting; }
    // How the last wait ended, or is still to end.
    const TWaitOutcome& Outcome() const { return FOutcome; }

    // Chunked sends report to it, naming the owner as their sender. A handler that throws
    // ends the wait as Aborted.
    TProgressEvent OnProgress;
    // Called when a handshake completed with an accepted certificate, with a line such as
    // «TLSv1.3, certificate CN=mx.example.jp, verified».
    std::function<void(std::string_view)> OnEncrypted;
    // Called once TalkData has handed the end-of-data line to the socket: from then on the
    // server may hold the message. A handler that throws ends the wait as Aborted.
    std::function<void()> OnDataEnd;

private:
    void CheckTimeOut() const;
    int TimerInterval() const;
    void SetTimerInterval();
    void EnableTimer();
    void StartDeadline();
    void PrepareWait();
    bool EndWait(TWaitEnd how);
    void EndWaitAt(TErrorEvent kind, std::string text);
    void Open(const QString& host, int port);

    void Send(std::uint64_t total, const TDataWriter& write, TDotStuffer* stuffer);
    bool WriteAll(std::string_view bytes, std::size_t bound);
    std::size_t QueuedBytes() const;
    void Progress(std::int64_t total, std::int64_t current);

    void ConnectSignals();
    void ConfigureTls();
    void EndTls(TErrorEvent kind, std::string text);
    bool PinMatches() const;
    void SocketSslErrors(const QList<QSslError>& errors);
    void SocketEncrypted();
    void SocketConnected();
    void SocketRead();
    void SocketDisconnect();
    void SocketError(QAbstractSocket::SocketError error);
    TErrorEvent ErrorKindOf(QAbstractSocket::SocketError error) const;
    template <class F> void Guarded(F&& handler) noexcept;

    int FTimeOut = 60;
    int FDeadlineTimeOuts = 2;
    std::chrono::milliseconds FTimeUnit{1000};
    int FPacketSize = 0;
    bool FWaiting = false;
    bool FConnected = false;  // the connection was established since the last open
    bool FSending = false;    // a text is going out, so a socket error is a send error
    bool FCancelled = false;  // Cancel() was called since the last open
    TReplyReader FReply;
    TWaitOutcome FOutcome;
    QTimer FTimer;     // per-piece time-out
    QTimer FDeadline;  // bound on the whole wait, against a reply dripped for ever
    TTlsPolicy FTls;
    std::string FPeerName;
    bool FAwaitHandshake = false;  // the wait ends when the handshake completes
    // Declared last so it goes first: its close must not reach the timers.
    std::unique_ptr<QTcpSocket> FSocket;
    QSslSocket* FSsl = nullptr;  // FSocket, once UseTls made it a TLS socket
};

}  // namespace ruzo

#include "mail/smtp/SocketTalk.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <exception>

#include "mail/smtp/DotStuffing.h"
#include "support/Exceptions.h"

namespace ruzo {

namespace {

// Block size for data sent without PacketSize, so it is still stuffed piece by piece.
constexpr std::size_t UnchunkedBlock = 64 * 1024;
// Qt queues every write; beyond this many queued bytes we let the socket drain first.
constexpr std::size_t MinWriteBound = 64 * 1024;
// How long one drain wait may block, the retry period of a socket that takes no data.
constexpr int DrainWaitMs = 10;

void CheckPort(int port) {
    if (port < 1 || port > 65535)
        throw klv::ESocketError("ソケットエラー：ポート番号 " + std::to_string(port) +
                                " は 1～65535 の範囲外です");
}

QByteArray Sha256Of(const QSslCertificate& certificate) {
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
}

std::string NotPinnedText(const QSslCertificate& certificate) {
    return "certificate check failed: the server's certificate sha256:" +
           Sha256Of(certificate).toHex(':').toStdString() + " is not the pinned one";
}

// A short name for the common refusals, then Qt's own sentence.
std::string CertificateErrorText(const QSslError& error) {
    std::string kind;
    switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain: kind = "self-signed"; break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted: kind = "unknown issuer"; break;
        case QSslError::HostNameMismatch: kind = "name mismatch"; break;
        case QSslError::CertificateExpired: kind = "expired"; break;
        case QSslError::CertificateNotYetValid: kind = "not yet valid"; break;
        default: kind = "refused"; break;
    }
    return kind + " (" + error.errorString().toStdString() + ")";
}

std::string ProtocolName(QSsl::SslProtocol protocol) {
    switch (protocol) {
        case QSsl::TlsV1_2: return "TLSv1.2";
        case QSsl::TlsV1_3: return "TLSv1.3";
        default: return "TLS";
    }
}

}  // namespace

TSocketTalk::TSocketTalk(QObject* owner) : QObject(owner), FSocket(std::make_unique<QTcpSocket>()) {
    FTimer.setSingleShot(true);
    FDeadline.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { EndWait(TWaitEnd::TimeOut); });
    // The per-piece timer fires first when nothing arrives, so the deadline only ends a
    // reply that keeps dripping without completing.
    connect(&FDeadline, &QTimer::timeout, this, [this] { EndWait(TWaitEnd::ReplyTooSlow); });
    ConnectSignals();
}

void TSocketTalk::ConnectSignals() {
    connect(FSocket.get(), &QTcpSocket::connected, this, &TSocketTalk::SocketConnected);
    connect(FSocket.get(), &QTcpSocket::readyRead, this, &TSocketTalk::SocketRead);
    connect(FSocket.get(), &QTcpSocket::disconnected, this, &TSocketTalk::SocketDisconnect);
    connect(FSocket.get(), &QTcpSocket::errorOccurred, this, &TSocketTalk::SocketError);
}

TSocketTalk::~TSocketTalk() {
    FSocket->disconnect(this);
    FSocket->abort();
}

// --- waits ---------------------------------------------------------------------------------

void TSocketTalk::CheckTimeOut() const {
    if (FTimeOut < 0 || FTimeOut > MaxTimeOut)
        throw klv::ERangeError("タイムアウト " + std::to_string(FTimeOut) + " 秒は 0～" +
                               std::to_string(MaxTimeOut) + " 秒の範囲外です");
}

int TSocketTalk::TimerInterval() const {
    return static_cast<int>(FTimeOut * FTimeUnit.count());
}

// Setting the interval a timer already has must not restart it.
void TSocketTalk::SetTimerInterval() {
    if (FTimer.interval() != TimerInterval()) FTimer.setInterval(TimerInterval());
}

// Enabling a running timer changes nothing, and TimeOut 0 never starts one (an interval of 0
// would fire at once).
void TSocketTalk::EnableTimer() {
    if (FTimeOut > 0 && !FTimer.isActive()) FTimer.start();
}

void TSocketTalk::StartDeadline() {
    if (FTimeOut > 0 && !FDeadline.isActive()) FDeadline.start(FDeadlineTimeOuts * TimerInterval());
}

void TSocketTalk::PrepareWait() {
    CheckTimeOut();
    FReply.Clear();
    SetTimerInterval();
    FWaiting = true;
    FOutcome = {};
    if (FCancelled) EndWait(TWaitEnd::Cancelled);
}

// Records how the wait ended unless it has ended already; true when this call ended it.
bool TSocketTalk::EndWait(TWaitEnd how) {
    FTimer.stop();
    FDeadline.stop();
    if (!FWaiting) return false;
    FWaiting = false;
    FOutcome.End = how;
    return true;
}

void TSocketTalk::EndWaitAt(TErrorEvent kind, std::string text) {
    if (!EndWait(TWaitEnd::SocketError)) return;
    FOutcome.ErrorKind = kind;
    FOutcome.ErrorText = std::move(text);
}

void TSocketTalk::ExpectReply() {
    FCancelled = false;  // a new connection's first wait
    PrepareWait();
    EnableTimer();
    StartDeadline();
}

void TSocketTalk::Talk(std::string_view text) {
    PrepareWait();
    Send(text.size(), [text](const klv::TDataOut& out) { return out(text); }, nullptr);
}

void TSocketTalk::TalkData(std::uint64_t size, const TDataWriter& write) {
    PrepareWait();
    TDotStuffer stuffer;
    Send(size, write, &stuffer);
}

const TWaitOutcome& TSocketTalk::WaitReply() {
    CheckTimeOut();
    SetTimerInterval();
    if (FWaiting) StartDeadline();
    while (FWaiting) {
        EnableTimer();
        // Blocks until something happens, so a wait does not spin a core.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    FTimer.stop();
    FDeadline.stop();
    return FOutcome;
}

// --- socket --------------------------------------------------------------------------------

void TSocketTalk::Open(const QString& host, int port) {
    {
        // A connection attempt still under way from an earlier open is dropped silently.
        const QSignalBlocker quiet(FSocket.get());
        FSocket->abort();
    }
    FConnected = false;
    FAwaitHandshake = false;
    if (FSsl) ConfigureTls();
    if (FSsl && FTls.Mode == TTlsMode::tmImplicit) {
        FSsl->connectToHostEncrypted(host, static_cast<quint16>(port), QString::fromStdString(FPeerName));
    } else {
        FSocket->connectToHost(host, static_cast<quint16>(port));
    }
}

void TSocketTalk::OpenHost(const std::string& host, int port) {
    try {
        CheckPort(port);
    } catch (const std::exception& e) {
        EndWaitAt(TErrorEvent::eeConnect, e.what());
        throw;
    }
    Open(QString::fromStdString(host), port);
}

void TSocketTalk::OpenAddress(const std::string& address, int port) {
    // inet_aton reads the dotted forms a numeric host may take (fewer parts, hex, octal).
    in_addr parsed{};
    try {
        CheckPort(port);
        if (inet_aton(address.c_str(), &parsed) == 0)
            throw klv::ESocketError("ソケットエラー：アドレス «" + address + "» は正しくありません");
    } catch (const std::exception& e) {
        EndWaitAt(TErrorEvent::eeConnect, e.what());
        throw;
    }
    Open(QHostAddress(ntohl(parsed.s_addr)).toString(), port);
}

// --- TLS -----------------------------------------------------------------------------------

void TSocketTalk::UseTls(const TTlsPolicy& policy, const std::string& peerName) {
    FTls = policy;
    FPeerName = peerName;
    if (FSsl) return;
    FSocket->disconnect(this);
    FSocket->abort();
    auto socket = std::make_unique<QSslSocket>();
    FSsl = socket.get();
    FSocket = std::move(socket);
    ConnectSignals();
    connect(FSsl, &QSslSocket::sslErrors, this, &TSocketTalk::SocketSslErrors);
    connect(FSsl, &QSslSocket::encrypted, this, &TSocketTalk::SocketEncrypted);
}

// The peer is always verified: chain, name and validity, against the system's store or the
// given certificates alone (RFC 8314 and RFC 7525: TLS 1.2 at least).
void TSocketTalk::ConfigureTls() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!FTls.CaCertificates.empty())
        config.setCaCertificates(QSslCertificate::fromData(
            QByteArray(FTls.CaCertificates.data(), static_cast<qsizetype>(FTls.CaCertificates.size())),
            QSsl::Pem));
    FSsl->setSslConfiguration(config);
    FSsl->setPeerVerifyName(QString::fromStdString(FPeerName));
}

const TWaitOutcome& TSocketTalk::Handshake() {
    PrepareWait();
    if (!FSsl || !Active()) {
        EndWait(TWaitEnd::Disconnected);
        return FOutcome;
    }
    FAwaitHandshake = true;
    EnableTimer();
    FSsl->startClientEncryption();
    WaitReply();
    FAwaitHandshake = false;
    return FOutcome;
}

std::size_t TSocketTalk::StrayBytes() const {
    const qint64 buffered = std::max<qint64>(FSocket->bytesAvailable(), 0);
    return FReply.ExtraBytes() + static_cast<std::size_t>(buffered);
}

void TSocketTalk::EndTls(TErrorEvent kind, std::string text) {
    if (!EndWait(TWaitEnd::TlsFailed)) return;
    FOutcome.ErrorKind = kind;
    FOutcome.ErrorText = std::move(text);
}

bool TSocketTalk::PinMatches() const {
    return Sha256Of(FSsl->peerCertificate()).toStdString() == FTls.Fingerprint;
}

void TSocketTalk::SocketSslErrors(const QList<QSslError>& errors) {
    Guarded([this, &errors] {
        // A pinned certificate stands in for the chain and name checks: this one exactly, and
        // no other, is accepted whatever those checks say.
        if (!FTls.Fingerprint.empty()) {
            if (PinMatches()) {
                FSsl->ignoreSslErrors(errors);
                return;
            }
            EndTls(TErrorEvent::eeCertificate, NotPinnedText(FSsl->peerCertificate()));
            return;
        }
        std::string text = "certificate check failed: ";
        for (qsizetype i = 0; i < errors.size(); ++i) {
            if (i > 0) text += "; ";
            text += CertificateErrorText(errors[i]);
        }
        EndTls(TErrorEvent::eeCertificate, text);
    });
}

void TSocketTalk::SocketEncrypted() {
    Guarded([this] {
        // Chain checks may pass with a pin set, so the pin is compared here too.
        const bool pinned = !FTls.Fingerprint.empty();
        if (pinned && !PinMatches()) {
            EndTls(TErrorEvent::eeCertificate, NotPinnedText(FSsl->peerCertificate()));
            FSocket->abort();
            return;
        }
        if (OnEncrypted) {
            const QSslCertificate peer = FSsl->peerCertificate();
            const QStringList names = peer.subjectInfo(QSslCertificate::CommonName);
            const std::string subject = names.isEmpty() ? peer.subjectDisplayName().toStdString()
                                                        : "CN=" + names.join(',').toStdString();
            OnEncrypted(ProtocolName(FSsl->sessionProtocol()) + ", certificate " + subject +
                        (pinned ? ", fingerprint matches" : ", verified"));
        }
        if (FAwaitHandshake) EndWait(TWaitEnd::Encrypted);
    });
}

bool TSocketTalk::Active() const { return FSocket->state() == QAbstractSocket::ConnectedState; }

bool TSocketTalk::Encrypted() const { return Active() && FSsl && FSsl->isEncrypted(); }

void TSocketTalk::Close() { FSocket->abort(); }

void TSocketTalk::Cancel() {
    FCancelled = true;
    EndWait(TWaitEnd::Cancelled);
    FSocket->abort();
}

std::string TSocketTalk::LocalAddress() const {
    return FSocket->localAddress().toString().toStdString();
}

std::string TSocketTalk::LocalHostName() { return QHostInfo::localHostName().toStdString(); }

// --- sending -------------------------------------------------------------------------------

void TSocketTalk::Send(std::uint64_t total, const TDataWriter& write, TDotStuffer* stuffer) {
    FSending = true;
    // However the send ends, thrown out included, the packet size was for it alone.
    const struct Reset {
        TSocketTalk& talk;
        ~Reset() {
            talk.FSending = false;
            talk.FPacketSize = 0;
        }
    } reset{*this};
    const bool chunked = FPacketSize > 0 && total > static_cast<std::uint64_t>(FPacketSize);
    if (chunked) Progress(total, 0);

    std::string chunk;
    std::uint64_t taken = 0;  // bytes of the text in the chunks so far
    // Read afresh for every chunk, as a handler may have changed it.
    auto limit = [this] {
        return FPacketSize > 0 ? static_cast<std::size_t>(FPacketSize) : UnchunkedBlock;
    };
    // Hands the chunk to the socket; false once nobody awaits the rest.
    auto flush = [&] {
        if (chunked) QCoreApplication::processEvents();
        // Once the wait has ended (an early reply, a failure), nobody awaits the rest.
        if (!FWaiting) return false;
        if (!Active()) {
            // Closed before or during the send: the wait that follows fails at once.
            EndWait(TWaitEnd::Disconnected);
            return false;
        }
        if (!WriteAll(chunk, std::max(limit(), MinWriteBound))) return false;
        chunk.clear();
        if (chunked) Progress(total, taken);
        return true;
    };
    const klv::TDataOut out = [&](std::string_view piece) {
        while (!piece.empty()) {
            std::size_t n = 0;
            if (stuffer) {
                n = stuffer->Put(piece, chunk, limit());
            } else {
                n = std::min(piece.size(), limit() - chunk.size());
                chunk.append(piece.substr(0, n));
            }
            piece.remove_prefix(n);
            taken += n;
            if (chunk.size() >= limit() && !flush()) return false;
        }
        return true;
    };
    if (!write(out)) return;
    // The end-of-data line leaves with the data's end, so no small write trails it.
    if (stuffer) chunk.append(stuffer->EndOfData());
    if (!chunk.empty() && !flush()) return;
    if (stuffer && OnDataEnd) Guarded([this] { OnDataEnd(); });
    if (chunked) Progress(total, total);
}

// A TLS socket encrypts what it is given at once and queues the encrypted bytes apart.
std::size_t TSocketTalk::QueuedBytes() const {
    return static_cast<std::size_t>(FSocket->bytesToWrite() + (FSsl ? FSsl->encryptedBytesToWrite() : 0));
}

// Hands all bytes to the socket. Qt takes any amount into its buffer, so "cannot take data
// now" means more than `bound` bytes are still queued: drain before adding more.
bool TSocketTalk::WriteAll(std::string_view bytes, std::size_t bound) {
    QDeadlineTimer stall(QDeadlineTimer::Forever);
    if (FTimeOut > 0) stall.setRemainingTime(TimerInterval());
    std::size_t done = 0;
    while (done < bytes.size()) {
        while (Active() && QueuedBytes() > bound) {
            const std::size_t queued = QueuedBytes();
            FSocket->waitForBytesWritten(DrainWaitMs);
            // Events keep flowing while the peer drains; one of them may end the wait (Cancel).
            QCoreApplication::processEvents();
            if (!FWaiting) return false;
            if (QueuedBytes() < queued) {
                if (FTimeOut > 0) stall.setRemainingTime(TimerInterval());
            } else if (stall.hasExpired()) {
                // A peer that takes nothing for a whole time-out would hold us here for ever.
                EndWait(TWaitEnd::TimeOut);
                return false;
            }
        }
        if (!Active()) {
            EndWait(TWaitEnd::Disconnected);
            return false;
        }
        const qint64 taken = FSocket->write(bytes.data() + done, bytes.size() - done);
        if (taken < 0) {
            EndWaitAt(TErrorEvent::eeSend, FSocket->errorString().toStdString());
            return false;
        }
        done += taken;
        FSocket->flush();
    }
    return true;
}

void TSocketTalk::Progress(std::int64_t total, std::int64_t current) {
    if (OnProgress) Guarded([&] { OnProgress(parent() ? parent() : this, total, current); });
}

// --- events --------------------------------------------------------------------------------

// Qt ends the program when an exception leaves one of its handlers: ours, and the owner's
// progress handler, which runs inside whatever Qt handler started the send (a window's button).
// A throwing handler ends the wait as failed instead.
template <class F> void TSocketTalk::Guarded(F&& handler) noexcept {
    std::string message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    if (EndWait(TWaitEnd::Aborted)) FOutcome.ErrorText = std::move(message);
}

void TSocketTalk::SocketConnected() {
    FConnected = true;
    // Commands and the end-of-data line are small writes; Nagle's algorithm would hold them
    // back until the peer's delayed ACK. Only a connected socket takes the option.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TSocketTalk::SocketRead() {
    Guarded([this] {
        const QByteArray bytes = FSocket->readAll();
        if (bytes.isEmpty()) return;
        const bool open = FReply.State() == TReplyState::Incomplete;
        const TReplyState state = FReply.Feed(std::string_view(bytes.constData(), bytes.size()));
        FTimer.stop();
        if (!open) return;  // bytes after a finished reply belong to no reply
        if (state == TReplyState::Incomplete) {
            if (FWaiting) EnableTimer();  // every piece restarts the full time-out
            return;
        }
        if (state == TReplyState::Broken) {
            EndWait(TWaitEnd::ReplyTooLong);
            return;
        }
        // RFC 5321 4.1.1.4: the reply to the data follows its end. A reply that completes while
        // some of our text is still unsent answers none of it, so it is never a success.
        const bool early = FSending || FSocket->bytesToWrite() > 0;
        FOutcome.Reply = FReply.Reply();
        EndWait(early ? TWaitEnd::EarlyReply : TWaitEnd::Reply);
    });
}

void TSocketTalk::SocketDisconnect() {
    EndWait(TWaitEnd::Disconnected);
    FPacketSize = 0;
}

void TSocketTalk::SocketError(QAbstractSocket::SocketError error) {
    // A peer's close is reported as an error too; it is a disconnect, which follows.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    // So is the end of our own bounded drain wait; the stall time-out covers a stuck peer.
    if (error == QAbstractSocket::SocketTimeoutError && FSending) return;
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError) {
        // After a refused certificate the wait has ended already, with the reason.
        Guarded([this] {
            EndTls(TErrorEvent::eeHandshake, "TLS handshake failed: " + FSocket->errorString().toStdString());
        });
        return;
    }
    Guarded([this, error] { EndWaitAt(ErrorKindOf(error), FSocket->errorString().toStdString()); });
}

TErrorEvent TSocketTalk::ErrorKindOf(QAbstractSocket::SocketError error) const {
    if (error == QAbstractSocket::HostNotFoundError) return TErrorEvent::eeLookup;
    if (!FConnected) return TErrorEvent::eeConnect;
    return FSending ? TErrorEvent::eeSend : TErrorEvent::eeReceive;
}

}  // namespace ruzo

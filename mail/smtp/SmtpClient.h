#pragma once
// Delivers one built TMailMessage in an SMTP dialogue (EHLO or HELO, MAIL FROM with SIZE= when
// the server takes it, RCPT TO, DATA, QUIT) through a TSocketTalk. Each step is one row of
// SmtpSteps.h and one call that sends its command and judges the reply. Results are Boolean;
// why a call failed is kept in LastFailure().
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/smtp/SmtpAuth.h"
#include "mail/smtp/SmtpCapabilities.h"
#include "mail/smtp/SmtpFailure.h"
#include "mail/smtp/SocketTalk.h"

namespace ruzo {

class TMailMessage;

// Data: the message data is about to go out; the line is its size in bytes (decimal digits),
// counted before transparency dots. The data itself is never passed.
// Tls: a TLS handshake completed; the line names the protocol, the certificate and how it was
// accepted.
// Client lines of a login are never passed as sent: the AUTH line keeps only its mechanism, as
// «AUTH PLAIN <credentials hidden>», and each response after it is «<credentials hidden>».
enum class TDialogueSide : std::uint8_t { Client, Server, Data, Tls };
// One command line sent or one reply line received, without its line end; the end-of-data
// line is passed as ".".
using TDialogueEvent = std::function<void(TDialogueSide side, std::string_view line)>;

class TSMTPClient : public QObject {
public:
    static constexpr int DefaultPort = 25;
    static constexpr int DefaultPacketSize = 102400;
    // The longest wait for the reply to QUIT, whole, in time-out units (seconds), when the
    // time-out is not shorter: the delivery's result is known by then, so a slow goodbye must
    // not hold it up.
    static constexpr int QuitTimeOut = 5;

    explicit TSMTPClient(QObject* owner = nullptr);
    ~TSMTPClient() override;  // closes the connection at once, without a closing command

    std::string Host;     // host name or numeric dotted address
    int Port = DefaultPort;
    int PacketSize = DefaultPacketSize;  // chunk size of the message data; 0 sends it unchunked
    TMailMessage* MailMessage = nullptr;  // not owned
    std::string Name;     // starts the refusal texts, as «Name: No recipients to send message»
    std::string EhloName;  // the name in EHLO and HELO; empty: this machine's (HeloName.h)
    TTlsPolicy Tls;        // plain, TLS from the first byte or STARTTLS; read by OpenSession
    TSmtpLogin Login;      // OpenSession logs in when User is set; the secret is wiped after
    TDialogueEvent OnDialogue;

    void SetTimeOut(int seconds) { FTalk->SetTimeOut(seconds); }
    void SetOnProgress(TProgressEvent handler) { FTalk->OnProgress = std::move(handler); }

    // Connects (with Tls.Mode tmImplicit, in TLS from the first byte), awaits the greeting and
    // says hello (SayHello), then with tmStartTls protects the session (StartTls), then with
    // Login.User set logs in (LogIn); true when the session is open, as protected as Tls asks
    // and logged in as asked. Login.Secret is wiped on the way out.
    // An open that fails at once raises ESocketError.
    bool OpenSession();
    // EHLO, or HELO when the server does not know EHLO, naming this machine (HeloName.h); keeps
    // what the EHLO reply announces. Also the step to repeat after a TLS handshake.
    bool SayHello();
    // RFC 3207: STARTTLS, the handshake, and EHLO again in TLS. Fails when the server did not
    // offer it, refused it, sent anything between its 220 and the handshake, or the
    // handshake or the certificate check failed.
    bool StartTls();
    // RFC 4954: one AUTH exchange with Login's mechanism, or PLAIN or LOGIN as the server
    // offers; a refused login is never tried again with another mechanism. Refuses, before
    // sending anything, when the connection is without TLS and Login.AllowWithoutTls is false,
    // when the server offers no AUTH or no mechanism that may be used. Wipes Login.Secret.
    bool LogIn();
    // Ends the session: QUIT when the last command got a whole reply, whatever it said, then
    // the connection is closed. Never changes LastFailure(): the delivery's outcome is known.
    void Quit();
    // Delivers MailMessage to all its To, Cc and Bcc addresses.
    bool SendMailMessage();
    // One MAIL FROM to end-of-data transaction: one RCPT TO per recipient, in the order given.
    // Puts the Message-ID first, as the data's size goes with MAIL FROM; a message above the
    // server's SIZE limit fails as TooLarge before MAIL FROM. Attachment files are read as the
    // data goes out: what reading one raises (EFileChanged, EReadError) passes through, the
    // end-of-data line unsent, and the connection is then only fit to be dropped.
    bool DeliverTo(const std::string& from, const std::vector<std::string>& recipients);

    // True from a successful OpenSession while the connection lasts.
    bool SessionOpen() const { return FSessionOpen && FTalk->Active(); }
    // Why the last call that returned false failed.
    const TSmtpFailure& LastFailure() const { return FFailure; }
    // What the last EHLO reply announced; nothing after HELO.
    const TSmtpCapabilities& Capabilities() const { return FCapabilities; }
    TSocketTalk& Conversation() { return *FTalk; }

private:
    bool Refuse(std::string_view reason);
    bool TooLarge(std::uint64_t size);
    bool TlsRefused(const TSmtpStep& step, std::string text);
    bool Authenticate();
    std::optional<TAuthMechanism> ChosenMechanism() const;
    bool Converse(TAuthMechanism mechanism);
    std::optional<klv::TSecret> InitialResponse(TAuthMechanism mechanism) const;
    std::optional<klv::TSecret> Answer(TAuthMechanism mechanism, int round, std::string_view challenge) const;
    std::string LoginText(std::optional<TAuthMechanism> mechanism) const;
    bool AuthRefused(std::optional<TAuthMechanism> mechanism, std::string text);
    bool AuthFailed(TAuthMechanism mechanism, const TWaitOutcome& outcome, std::string text = {});
    // Sends `head` and the response as one line, shown as `shown`, and awaits the reply.
    const TWaitOutcome& ExchangeSecret(std::string_view shown, std::string_view head,
                                       const klv::TSecret& response);
    // Sends one command line (given without its line end) and returns how its wait ended,
    // with every line of the reply.
    const TWaitOutcome& Exchange(std::string_view command);
    // Waits for the prepared reply and shows its lines.
    const TWaitOutcome& Awaited();
    // The one judgement of a step: true for its success reply, else the failure is recorded.
    bool Accepted(const TSmtpStep& step, const TWaitOutcome& outcome);
    bool Command(const TSmtpStep& step, std::string_view command) {
        return Accepted(step, Exchange(command));
    }
    bool SendData(std::string_view header, std::uint64_t size);
    void Observe(TDialogueSide side, std::string_view line) const;
    void Observe(const TSmtpReply& reply) const;

    bool FSessionOpen = false;  // OpenSession succeeded; the connection may have closed since
    TSmtpFailure FFailure;
    TSmtpCapabilities FCapabilities;
    std::unique_ptr<TSocketTalk> FTalk;
};

}  // namespace ruzo

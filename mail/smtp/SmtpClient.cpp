#include "mail/smtp/SmtpClient.h"

#include <algorithm>
#include <array>
#include <string>

#include "mail/MailDates.h"
#include "mail/MailMessage.h"
#include "mail/smtp/HeloName.h"
#include "support/Exceptions.h"

namespace ruzo {

TSMTPClient::TSMTPClient(QObject* owner) : QObject(owner), FTalk(std::make_unique<TSocketTalk>(this)) {
    FTalk->OnEncrypted = [this](std::string_view line) { Observe(TDialogueSide::Tls, line); };
}

TSMTPClient::~TSMTPClient() = default;

namespace {

constexpr std::string_view kHidden = "<credentials hidden>";

bool IsChallenge(const TWaitOutcome& outcome) {
    return outcome.End == TWaitEnd::Reply && outcome.Reply.Code() == 334;
}

// The text after «334 », base64 in every mechanism here.
std::string_view ChallengeText(std::string_view line) { return line.substr(std::min<std::size_t>(4, line.size())); }

}  // namespace

bool TSMTPClient::OpenSession() {
    // However the open ends, thrown out included, the secret is not kept for later.
    struct TWipe {
        klv::TSecret& Secret;
        ~TWipe() { Secret.Clear(); }
    } wipe{Login.Secret};
    FFailure = {};
    // A connection of our own, session or not, is open already.
    if (FTalk->Active()) return Refuse(": Session already open");
    if (Host.empty()) return Refuse(": Host unassigned");
    FSessionOpen = false;
    if (Tls.Wanted()) FTalk->UseTls(Tls, Host);
    FTalk->ExpectReply();
    try {
        if (IsNumericHost(Host)) {
            FTalk->OpenAddress(Host, Port);
        } else {
            FTalk->OpenHost(Host, Port);
        }
    } catch (const klv::ESocketError&) {
        FFailure = FailureOf(SmtpStep::Greeting, FTalk->Outcome());
        throw;
    }
    FSessionOpen = Accepted(SmtpStep::Greeting, Awaited()) && SayHello() &&
                   (Tls.Mode != TTlsMode::tmStartTls || StartTls()) && (Login.User.empty() || LogIn());
    return FSessionOpen;
}

bool TSMTPClient::LogIn() {
    const bool loggedIn = Authenticate();
    Login.Secret.Clear();
    return loggedIn;
}

bool TSMTPClient::Authenticate() {
    FFailure = {};
    // The client's own rule comes first, whatever the server offers.
    if (!FTalk->Encrypted() && !Login.AllowWithoutTls)
        return AuthRefused(Login.Mechanism, "the connection is not protected by TLS; a login is sent only through TLS");
    // A secret wiped by an earlier attempt must not turn into a login with an empty password.
    if (Login.Secret.Empty()) return AuthRefused(Login.Mechanism, "no password or token to log in with");
    const std::vector<std::string>& offered = FCapabilities.AuthMechanisms;
    if (offered.empty()) return AuthRefused(Login.Mechanism, "the server offers no AUTH");
    const std::optional<TAuthMechanism> mechanism = ChosenMechanism();
    if (!mechanism) {
        std::string text = "the server offers AUTH";
        for (const std::string& name : offered) text += " " + EscapeControls(name);
        text += ", not ";
        text += Login.Mechanism ? AuthMechanismName(*Login.Mechanism) : "PLAIN or LOGIN";
        return AuthRefused(Login.Mechanism, std::move(text));
    }
    return Converse(*mechanism);
}

std::optional<TAuthMechanism> TSMTPClient::ChosenMechanism() const {
    const auto offers = [this](TAuthMechanism mechanism) {
        return std::ranges::find(FCapabilities.AuthMechanisms, AuthMechanismName(mechanism)) !=
               FCapabilities.AuthMechanisms.end();
    };
    if (Login.Mechanism) return offers(*Login.Mechanism) ? Login.Mechanism : std::nullopt;
    for (TAuthMechanism mechanism : {TAuthMechanism::Plain, TAuthMechanism::Login}) {
        if (offers(mechanism)) return mechanism;
    }
    return std::nullopt;
}

// One attempt: a refusal is final, as trying mechanism after mechanism may lock the account.
bool TSMTPClient::Converse(TAuthMechanism mechanism) {
    const std::string command = "AUTH " + std::string(AuthMechanismName(mechanism));
    const std::optional<klv::TSecret> initial = InitialResponse(mechanism);
    const TWaitOutcome* outcome = initial ? &ExchangeSecret(command + " " + std::string(kHidden), command + " ", *initial)
                                          : &Exchange(command);
    // Answer() has a response for at most two rounds, which bounds the loop.
    for (int round = 0; IsChallenge(*outcome); ++round) {
        const std::optional<klv::TSecret> answer =
            Answer(mechanism, round, ChallengeText(outcome->Reply.LastLine()));
        if (!answer) {
            return AuthFailed(mechanism, *outcome,
                              mechanism == TAuthMechanism::CramMd5 && round == 0
                                  ? "a challenge that is empty or not base64"
                                  : "a challenge the mechanism has no response for");
        }
        outcome = &ExchangeSecret(kHidden, "", *answer);
    }
    return IsSuccess(SmtpStep::Auth, *outcome) || AuthFailed(mechanism, *outcome);
}

// RFC 4954 4: the first response goes on the AUTH line where the mechanism starts with one.
std::optional<klv::TSecret> TSMTPClient::InitialResponse(TAuthMechanism mechanism) const {
    switch (mechanism) {
        case TAuthMechanism::Plain: return PlainResponse(Login.User, Login.Secret);
        case TAuthMechanism::XOAuth2: return XOAuth2Response(Login.User, Login.Secret);
        case TAuthMechanism::OAuthBearer: return OAuthBearerResponse(Login.User, Login.Secret, Host, Port);
        case TAuthMechanism::Login:
        case TAuthMechanism::CramMd5: break;
    }
    return std::nullopt;
}

// The response to the server's 334 number `round` (from 0); nothing where the mechanism has none.
std::optional<klv::TSecret> TSMTPClient::Answer(TAuthMechanism mechanism, int round,
                                                std::string_view challenge) const {
    switch (mechanism) {
        case TAuthMechanism::Login:
            if (round == 0) return Base64Secret(Login.User);
            if (round == 1) return Base64Secret(Login.Secret.View());
            break;
        case TAuthMechanism::CramMd5:
            if (round == 0) return CramMd5Response(Login.User, Login.Secret, challenge);
            break;
        // A refused token comes back as a 334 with the error as base64 JSON; this answer ends
        // the exchange, and the final reply (a 5xx) follows.
        case TAuthMechanism::XOAuth2:
            if (round == 0) return klv::TSecret();
            break;
        case TAuthMechanism::OAuthBearer:  // RFC 7628 3.2.3: a single 0x01
            if (round == 0) return klv::TSecret(std::string("AQ=="));
            break;
        case TAuthMechanism::Plain: break;
    }
    return std::nullopt;
}

// «AUTH PLAIN as report@example.jp (password from ~/.netrc)»; the mechanism left out when
// none was chosen.
std::string TSMTPClient::LoginText(std::optional<TAuthMechanism> mechanism) const {
    std::string text = "AUTH";
    if (mechanism) text += " " + std::string(AuthMechanismName(*mechanism));
    text += " as " + EscapeControls(Login.User);
    if (!Login.SecretSource.empty()) text += " (" + Login.SecretSource + ")";
    return text;
}

bool TSMTPClient::AuthRefused(std::optional<TAuthMechanism> mechanism, std::string text) {
    FFailure = {};
    FFailure.Step = SmtpStep::Auth;
    FFailure.Cause = TSmtpCause::Auth;
    FFailure.Text = std::move(text);
    FFailure.StepText = LoginText(mechanism);
    return false;
}

bool TSMTPClient::AuthFailed(TAuthMechanism mechanism, const TWaitOutcome& outcome, std::string text) {
    FFailure = FailureOf(SmtpStep::Auth, outcome);
    // A TLS failure on the way belongs to TLS, not to the login.
    if (FFailure.Step == SmtpStep::Auth) FFailure.StepText = LoginText(mechanism);
    if (!text.empty()) FFailure.Text = std::move(text);
    return false;
}

bool TSMTPClient::StartTls() {
    // Required protection never falls back to clear text.
    if (!FCapabilities.StartTls) return TlsRefused(SmtpStep::StartTls, "the server offers no STARTTLS");
    if (!Command(SmtpStep::StartTls, "STARTTLS")) return false;
    // Bytes after the 220 came in clear text, where anyone on the path may have put them; read
    // after the handshake they would pass for the protected dialogue's.
    if (const std::size_t stray = FTalk->StrayBytes(); stray > 0) {
        FTalk->Close();
        return TlsRefused(SmtpStep::StartTls, std::to_string(stray) +
                                                  " bytes followed the 220 before the TLS handshake "
                                                  "(clear text injected into the session)");
    }
    if (const TWaitOutcome& outcome = FTalk->Handshake(); outcome.End != TWaitEnd::Encrypted) {
        FFailure = FailureOf(SmtpStep::Tls, outcome);
        return false;
    }
    // RFC 3207 4.2: what the server announced before TLS is forgotten; SayHello asks anew.
    return SayHello();
}

bool TSMTPClient::SayHello() {
    FCapabilities = {};
    const std::string name = !EhloName.empty()
                                 ? EhloName
                                 : HeloName(TSocketTalk::LocalHostName(), FTalk->LocalAddress());
    const TWaitOutcome& outcome = Exchange("EHLO " + name);
    if (IsSuccess(SmtpStep::Ehlo, outcome)) {
        FCapabilities = ReadCapabilities(outcome.Reply.Lines);
        return true;
    }
    // RFC 5321 4.1.1.1: a server that does not know EHLO says so with 500 or 502; any other
    // refusal is its answer to us.
    const int code = outcome.Reply.Code();
    if (outcome.End == TWaitEnd::Reply && (code == 500 || code == 502))
        return Command(SmtpStep::Helo, "HELO " + name);
    return Accepted(SmtpStep::Ehlo, outcome);
}

void TSMTPClient::Quit() {
    FSessionOpen = false;
    // RFC 5321 4.1.1.10: QUIT follows a success and a refusal alike. After a time-out, a lost
    // connection, an overlong reply or a failure in the middle of the data the server is in no
    // state to read a command: the connection is simply dropped.
    if (FTalk->Active() && !FTalk->Waiting() && FTalk->Outcome().End == TWaitEnd::Reply) {
        const int timeOut = FTalk->TimeOut();
        // The whole wait within one time-out, however the reply is dripped.
        FTalk->SetTimeOut(timeOut == 0 ? QuitTimeOut : std::min(timeOut, QuitTimeOut));
        FTalk->SetDeadlineTimeOuts(1);
        Exchange("QUIT");
        FTalk->SetDeadlineTimeOuts(2);
        FTalk->SetTimeOut(timeOut);
    }
    FTalk->Close();
}

bool TSMTPClient::SendMailMessage() {
    if (!MailMessage) return Refuse(": MailMessage unassigned");
    return DeliverTo(MailMessage->GetFromAddress(), MailMessage->EnvelopeRecipients());
}

bool TSMTPClient::DeliverTo(const std::string& from, const std::vector<std::string>& recipients) {
    if (!SessionOpen()) {
        // Keep what closed or never opened the session: it says more than "no session".
        if (FFailure.Failed()) return false;
        if (!FSessionOpen) return Refuse(": No session open");
        FFailure.Cause = TSmtpCause::Disconnected;
        return false;
    }
    if (!MailMessage) return Refuse(": MailMessage unassigned");
    if (MailMessage->NeedRebuild) return Refuse(": MailMessage need rebuild");
    if (recipients.empty()) return Refuse(": No recipients to send message");

    FFailure = {};
    MailMessage->PutMessageId(FTalk->LocalAddress());
    const std::string header = MailMessage->GetHeaderText();
    // RFC 1870: the size of the data as it follows DATA, before transparency dots.
    const std::uint64_t size = header.size() + MailMessage->FEncodedBody.size();
    if (FCapabilities.Exceeds(size)) return TooLarge(size);
    // RFC 5321 4.1.2: no blank between the colon and the path.
    std::string mailFrom = "MAIL FROM:<" + from + ">";
    if (FCapabilities.Size) mailFrom += " SIZE=" + std::to_string(size);
    if (!Command(SmtpStep::MailFrom, mailFrom)) return false;
    for (const std::string& recipient : recipients) {
        if (!Command(SmtpStep::RcptTo, "RCPT TO:<" + recipient + ">")) return false;
    }
    return Command(SmtpStep::Data, "DATA") && SendData(header);
}

bool TSMTPClient::SendData(std::string_view header) {
    // The header block and the stored body go out as they are, never joined into one copy.
    const std::array<std::string_view, 2> pieces{header, MailMessage->FEncodedBody.view()};
    const std::size_t size = header.size() + pieces[1].size();
    if (OnDialogue) Observe(TDialogueSide::Data, std::to_string(size));
    FTalk->SetPacketSize(PacketSize);
    FTalk->TalkData(pieces);
    // A reply that came while the data went out is shown where it came, before our end line.
    const bool answered = !FTalk->Waiting();
    if (answered) Observe(FTalk->Outcome().Reply);
    Observe(TDialogueSide::Client, ".");
    const TWaitOutcome& outcome = FTalk->WaitReply();
    if (!answered) Observe(outcome.Reply);
    return Accepted(SmtpStep::EndOfData, outcome);
}

const TWaitOutcome& TSMTPClient::Exchange(std::string_view command) {
    Observe(TDialogueSide::Client, command);
    FTalk->Talk(std::string(command) + "\r\n");
    return Awaited();
}

const TWaitOutcome& TSMTPClient::ExchangeSecret(std::string_view shown, std::string_view head,
                                                const klv::TSecret& response) {
    Observe(TDialogueSide::Client, shown);
    // Sized once, so no growth leaves a copy of the response behind.
    std::string line;
    line.reserve(head.size() + response.View().size() + 2);
    line.append(head).append(response.View()).append("\r\n");
    FTalk->Talk(line);
    klv::WipeString(line);
    return Awaited();
}

const TWaitOutcome& TSMTPClient::Awaited() {
    const TWaitOutcome& outcome = FTalk->WaitReply();
    Observe(outcome.Reply);
    return outcome;
}

bool TSMTPClient::Accepted(const TSmtpStep& step, const TWaitOutcome& outcome) {
    if (IsSuccess(step, outcome)) return true;
    FFailure = FailureOf(step, outcome);
    return false;
}

bool TSMTPClient::Refuse(std::string_view reason) {
    FFailure = {};
    FFailure.Cause = TSmtpCause::Refusal;
    FFailure.Text = Name + std::string(reason);
    return false;
}

bool TSMTPClient::TlsRefused(const TSmtpStep& step, std::string text) {
    FFailure = {};
    FFailure.Step = step;
    FFailure.Cause = TSmtpCause::Tls;
    FFailure.Text = std::move(text);
    return false;
}

bool TSMTPClient::TooLarge(std::uint64_t size) {
    FFailure = {};
    FFailure.Step = SmtpStep::MailFrom;
    FFailure.Cause = TSmtpCause::TooLarge;
    FFailure.Text = "the message of " + std::to_string(size) +
                    " bytes is larger than the server's limit of " +
                    std::to_string(FCapabilities.SizeLimit) + " bytes";
    return false;
}

void TSMTPClient::Observe(TDialogueSide side, std::string_view line) const {
    if (OnDialogue) OnDialogue(side, line);
}

void TSMTPClient::Observe(const TSmtpReply& reply) const {
    for (const std::string& line : reply.Lines) Observe(TDialogueSide::Server, line);
}

}  // namespace ruzo

#include "mail/smtp/SmtpClient.h"

#include <algorithm>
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
    const std::uint64_t size = header.size() + MailMessage->BodySize();
    if (FCapabilities.Exceeds(size)) return TooLarge(size);
    // RFC 5321 4.1.2: no blank between the colon and the path.
    std::string mailFrom = "MAIL FROM:<" + from + ">";
    if (FCapabilities.Size) mailFrom += " SIZE=" + std::to_string(size);
    if (!Command(SmtpStep::MailFrom, mailFrom)) return false;
    for (const std::string& recipient : recipients) {
        if (!Command(SmtpStep::RcptTo, "RCPT TO:<" + recipient + ">")) return false;
    }
    return Command(SmtpStep::Data, "DATA") && SendData(header, size);
}

bool TSMTPClient::SendData(std::string_view header, std::uint64_t size) {
    if (OnDialogue) Observe(TDialogueSide::Data, std::to_string(size));
    FTalk->SetPacketSize(PacketSize);
    // The header block, then the body as the message writes it: attachments are read from
    // their files as they go, never held whole.
    FTalk->TalkData(size, [this, header](const klv::TDataOut& out) {
        return out(header) && MailMessage->WriteBody(out);
    });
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

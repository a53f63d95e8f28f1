#include "mail/smtp/SmtpClient.h"

#include <array>
#include <string>

#include "mail/MailDates.h"
#include "mail/MailMessage.h"
#include "support/Exceptions.h"

namespace ruzo {

TSMTPClient::TSMTPClient(QObject* owner) : QObject(owner), FTalk(std::make_unique<TSocketTalk>(this)) {}

TSMTPClient::~TSMTPClient() = default;

bool TSMTPClient::OpenSession() {
    FFailure = {};
    // A connection of our own, session or not, is open already.
    if (FTalk->Active()) return Refuse(": Session already open");
    if (Host.empty()) return Refuse(": Host unassigned");
    FSessionOpen = false;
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
    FSessionOpen = Accepted(SmtpStep::Greeting, Awaited()) &&
                   Command(SmtpStep::Helo, "HELO " + TSocketTalk::LocalHostName());
    return FSessionOpen;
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
    if (!Command(SmtpStep::MailFrom, "MAIL FROM: <" + from + ">")) return false;
    for (const std::string& recipient : recipients) {
        if (!Command(SmtpStep::RcptTo, "RCPT TO: <" + recipient + ">")) return false;
    }
    MailMessage->PutMessageId(FTalk->LocalAddress());
    return Command(SmtpStep::Data, "DATA") && SendData();
}

bool TSMTPClient::SendData() {
    // The header block and the stored body go out as they are, never joined into one copy.
    const std::string header = MailMessage->GetHeaderText();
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

void TSMTPClient::Observe(TDialogueSide side, std::string_view line) const {
    if (OnDialogue) OnDialogue(side, line);
}

void TSMTPClient::Observe(const TSmtpReply& reply) const {
    for (const std::string& line : reply.Lines) Observe(TDialogueSide::Server, line);
}

}  // namespace ruzo

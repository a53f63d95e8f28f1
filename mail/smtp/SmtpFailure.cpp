/*
 * Turns how a wait ended into a TSmtpFailure record and a record into one line for a person.
 * FailureOf maps each TWaitEnd to a cause, filling in the reply line, error kind or text that
 * cause needs. Describe then builds the cause text, adds Hint, and prefixes the step's name.
 * EscapeControls makes any server text printable before it is shown.
 */
#include "mail/smtp/SmtpFailure.h"

namespace ruzo {

namespace {

// Any value outside the listed cases falls through to the generic "socket".
std::string_view ErrorKindName(TErrorEvent kind) {
    switch (kind) {
        case TErrorEvent::eeLookup: return "lookup";
        case TErrorEvent::eeConnect: return "connect";
        case TErrorEvent::eeSend: return "send";
        case TErrorEvent::eeReceive: return "receive";
        case TErrorEvent::eeCertificate: return "certificate";
        case TErrorEvent::eeHandshake: return "handshake";
    }
    return "socket";
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Only a lower bound: each escape adds two to four bytes.
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7F) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        else out += ch;
    }
    return out;
}

// Refusal returns Text bare, with no step prefix or Hint; None returns an empty string.
std::string TSmtpFailure::Describe() const {
    std::string cause;
    switch (Cause) {
        case TSmtpCause::None: return "";
        case TSmtpCause::Refusal: return Text;
        case TSmtpCause::ServerReply:
            cause = EscapeControls(ReplyLine);
            if (!Text.empty()) cause += " (" + Text + ")";
            break;
        case TSmtpCause::TimeOut:
            // The same TimeOut cause reads differently when the failed step is the TLS handshake.
            cause = Step == SmtpStep::Tls ? "the handshake did not complete within the time-out"
                                          : "no complete reply within the time-out";
            break;
        case TSmtpCause::SocketError:
            cause = std::string(ErrorKindName(SocketErrorKind)) + " error: " + Text;
            break;
        case TSmtpCause::Disconnected: cause = "the server closed the connection"; break;
        case TSmtpCause::ReplyTooLong: cause = "the server's reply is longer than 64 KiB"; break;
        case TSmtpCause::ReplyTooSlow:
            cause = "the server's reply did not complete within twice the time-out";
            break;
        case TSmtpCause::Aborted: cause = "aborted: " + Text; break;
        case TSmtpCause::Cancelled: cause = "cancelled; the connection was dropped"; break;
        case TSmtpCause::TooLarge:
        case TSmtpCause::Tls:
        case TSmtpCause::Auth: cause = Text; break;
    }
    if (!Hint.empty()) cause += " — " + Hint;
    // StepText, when set, replaces the step's name; with both empty the cause stands alone.
    const std::string step = !StepText.empty() ? StepText : std::string(Step.Name);
    return step.empty() ? cause : step + ": " + cause;
}

// An EarlyReply never passes, even with the right code, since our text was not all sent.
bool IsSuccess(const TSmtpStep& step, const TWaitOutcome& outcome) {
    // A line without a code reads as code 0, which must not pass a row without one.
    return outcome.End == TWaitEnd::Reply && step.SuccessCode != 0 &&
           outcome.Reply.Code() == step.SuccessCode;
}

TSmtpFailure FailureOf(const TSmtpStep& step, const TWaitOutcome& outcome) {
    TSmtpFailure failure;
    failure.Step = step;
    // Step is set before the switch so that every cause names it; only TlsFailed overrides it.
    switch (outcome.End) {
        case TWaitEnd::Reply:
        case TWaitEnd::EarlyReply:
            failure.Cause = TSmtpCause::ServerReply;
            failure.ReplyLine = outcome.Reply.LastLine();
            if (outcome.End == TWaitEnd::EarlyReply) failure.Text = "before all of our text was sent";
            break;
        case TWaitEnd::TimeOut: failure.Cause = TSmtpCause::TimeOut; break;
        case TWaitEnd::SocketError:
            failure.Cause = TSmtpCause::SocketError;
            failure.SocketErrorKind = outcome.ErrorKind;
            failure.Text = outcome.ErrorText;
            break;
        case TWaitEnd::ReplyTooLong: failure.Cause = TSmtpCause::ReplyTooLong; break;
        case TWaitEnd::ReplyTooSlow: failure.Cause = TSmtpCause::ReplyTooSlow; break;
        case TWaitEnd::Aborted:
            failure.Cause = TSmtpCause::Aborted;
            failure.Text = outcome.ErrorText;
            break;
        case TWaitEnd::Cancelled: failure.Cause = TSmtpCause::Cancelled; break;
        case TWaitEnd::TlsFailed:
            // The handshake failed, so the failure is the TLS step's, whatever step was awaited.
            failure.Step = SmtpStep::Tls;
            failure.Cause = TSmtpCause::Tls;
            failure.SocketErrorKind = outcome.ErrorKind;
            failure.Text = outcome.ErrorText;
            break;
        // None and Encrypted are not a reply to a command, so they count as a lost connection.
        case TWaitEnd::None:
        case TWaitEnd::Encrypted:
        case TWaitEnd::Disconnected: failure.Cause = TSmtpCause::Disconnected; break;
    }
    return failure;
}

}  // namespace ruzo

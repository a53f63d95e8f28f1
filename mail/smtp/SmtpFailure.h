#pragma once
// Whether a step succeeded, and if not why: the step, and the server's reply line, the socket
// error, a time-out or the client's own refusal. The client raises nothing; callers print
// this record and pick their exit code from it.
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/smtp/SmtpSteps.h"
#include "mail/smtp/SocketTalk.h"

namespace ruzo {

enum class TSmtpCause : std::uint8_t {
    None,          // nothing failed
    Refusal,       // the client refused before sending anything; Text says why
    ServerReply,   // ReplyLine holds the server's final reply line
    TimeOut,       // no complete reply in time (time-outs are no socket error kind here)
    SocketError,   // SocketErrorKind, with Qt's description in Text
    Disconnected,  // the server closed the connection
    ReplyTooLong,  // the reply outgrew 64 KiB
    ReplyTooSlow,  // a reply kept dripping without completing within twice the time-out
    Aborted,       // a handler threw during the wait; Text holds its message
    TooLarge,      // the message is above the server's SIZE limit; Text names both sizes
    Tls,           // the protection the connection needs failed; Text says why
    Auth,          // the client would not send its login (no AUTH, no mechanism in common, no TLS); Text says why
    Cancelled,     // TSocketTalk::Cancel() ended the wait and dropped the connection
};

struct TSmtpFailure {
    TSmtpStep Step;
    TSmtpCause Cause = TSmtpCause::None;
    std::string ReplyLine;
    TErrorEvent SocketErrorKind = TErrorEvent::eeConnect;
    std::string Text;
    std::string Hint;  // what the user may change, added after the cause
    // Stands in for Step.Name when not empty: a login names its mechanism and user, as
    // «AUTH PLAIN as report@example.jp (password from ~/.netrc)».
    std::string StepText;

    bool Failed() const { return Cause != TSmtpCause::None; }
    // One line for a person, e.g. «RCPT TO: the server replied "550 no such user"».
    std::string Describe() const;
};

// Server text made safe for a terminal and for UTF-8 output: control bytes as \r, \n, \t or
// \xNN, and so every byte outside printable ASCII (RFC 5321 replies are ASCII; a raw 0x9B
// would be a terminal's CSI, a raw 0xFF no UTF-8).
std::string EscapeControls(std::string_view text);
// The one judgement of a step: a reply with the step's code that answered all of our text.
bool IsSuccess(const TSmtpStep& step, const TWaitOutcome& outcome);
// The failure of `step` whose wait ended as `outcome` without its success reply.
TSmtpFailure FailureOf(const TSmtpStep& step, const TWaitOutcome& outcome);

}  // namespace ruzo

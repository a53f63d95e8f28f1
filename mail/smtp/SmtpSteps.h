#pragma once
// The steps of the SMTP dialogue, one row each: the name failure messages give it and the one
// reply code that counts as its success (RFC 5321 4.3.2). Any other reply, or no reply, fails
// the step; 251 to RCPT TO is a failure too, as the client cannot tell where it forwards.
#include <string_view>

namespace ruzo {

struct TSmtpStep {
    std::string_view Name;  // empty for a failure that belongs to no step
    int SuccessCode = 0;

    friend bool operator==(const TSmtpStep&, const TSmtpStep&) = default;
};

namespace SmtpStep {
inline constexpr TSmtpStep Greeting{"greeting", 220};
inline constexpr TSmtpStep Ehlo{"EHLO", 250};
// RFC 5321 4.1.1.1: the older hello, for a server that does not know EHLO.
inline constexpr TSmtpStep Helo{"HELO", 250};
inline constexpr TSmtpStep MailFrom{"MAIL FROM", 250};
inline constexpr TSmtpStep RcptTo{"RCPT TO", 250};
inline constexpr TSmtpStep Data{"DATA", 354};
inline constexpr TSmtpStep EndOfData{"end of data", 250};
inline constexpr TSmtpStep Quit{"QUIT", 221};
// RFC 3207 4: 220 means "ready to start TLS"; the handshake follows at once.
inline constexpr TSmtpStep StartTls{"STARTTLS", 220};
// RFC 4954: 235 ends a login; a 334 on the way asks for the next response.
inline constexpr TSmtpStep Auth{"AUTH", 235};
// The TLS handshake and the certificate check; no reply code can pass it.
inline constexpr TSmtpStep Tls{"TLS", 0};
}  // namespace SmtpStep

}  // namespace ruzo

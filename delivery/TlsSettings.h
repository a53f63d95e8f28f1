#pragma once
// The TLS policy of a delivery, from the definition's connection settings.
#include <string>

#include "mail/smtp/SmtpFailure.h"
#include "mail/smtp/TlsPolicy.h"
#include "maildef/MailData.h"

namespace tvl {

// SMTPSECURITY= tls, starttls or none; absent, TLS from the first byte on port 465 (RFC 8314
// 3.3), and on any other port STARTTLS when SMTPUSER= asks for a login, else plain SMTP. SMTPCAFILE= is read whole, a relative path from
// `definitionFolder`; SMTPFINGERPRINT= becomes the 32 bytes to match. Raises
// klv::EConvertError for a value that cannot be used and klv::EFOpenError for a CA file that
// cannot be read or holds no certificate, so nothing connects with a policy half understood.
ruzo::TTlsPolicy TlsPolicyOf(const TConnectionSettings& settings, int port,
                             const std::string& definitionFolder);

// What the user may change when a failure looks like TLS settings that do not fit the server:
// a plain greeting time-out on port 465, a handshake that met plain SMTP, a 530 from a server
// that offered STARTTLS with SMTPSECURITY= unset. Empty for any other failure.
std::string TlsHintFor(const ruzo::TSmtpFailure& failure, const TConnectionSettings& settings,
                       const ruzo::TTlsPolicy& policy, int port, bool offeredStartTls);

}  // namespace tvl

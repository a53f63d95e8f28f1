#pragma once
// The SMTP login of a delivery, from the definition's SMTPUSER= and SMTPAUTH= and a secret
// found elsewhere: passwords and tokens never live in the definition file.
#include <string>
#include <string_view>

#include "mail/smtp/SmtpAuth.h"
#include "mail/smtp/SmtpFailure.h"
#include "maildef/MailData.h"
#include "support/Secret.h"

namespace tvl {

// A password or token and where it was found, as messages name it: "~/.netrc", "the keyring".
struct TLoginSecret {
    klv::TSecret Secret;
    std::string Source;
};

// The SMTPAUTH= mechanism; none for an absent value (PLAIN if the server offers it, else
// LOGIN). Raises klv::EConvertError for a name that is no mechanism, before any secret is
// looked up.
std::optional<ruzo::TAuthMechanism> MechanismOf(const TConnectionSettings& settings);

// The login the client performs with `secret`; `settings` as TMailData::Utf8Settings gives them
// (the user in UTF-8, RFC 4616). The secret may go without TLS only when
// SMTPSECURITY=none says so (LoginWarning).
ruzo::TSmtpLogin LoginOf(const TConnectionSettings& settings, TLoginSecret secret);

// The warning to show every time a login goes over a connection without TLS (`settings` in
// UTF-8); empty when it does not.
std::string LoginWarning(const TConnectionSettings& settings);

// What the user may change when a failure looks like a missing login: a 530 or a relay
// refusal from a server that was given no SMTPUSER=. Empty for any other failure.
std::string LoginHintFor(const ruzo::TSmtpFailure& failure, const TConnectionSettings& settings);

}  // namespace tvl

/*
 * Builds the SMTP login from the definition's SMTPUSER=, SMTPAUTH= and SMTPSECURITY= values plus a
 * secret found elsewhere, and writes the messages that go with it. LoginOf calls MechanismOf, so a
 * bad SMTPAUTH= name raises before the login is built. LoginWarning and LoginHintFor give text for
 * the user and return an empty string when nothing applies.
 */
#include "delivery/LoginSettings.h"

#include "support/Exceptions.h"

namespace tvl {

namespace {

bool IsToken(ruzo::TAuthMechanism mechanism) {
    return mechanism == ruzo::TAuthMechanism::XOAuth2 ||
           mechanism == ruzo::TAuthMechanism::OAuthBearer;
}

// Whether `text` holds `word` (given in upper case), in any case.
bool Mentions(std::string_view text, std::string_view word) {
    // Only ASCII a-z are raised, so UTF-8 and other bytes are compared unchanged.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find(word) != std::string::npos;
}

}  // namespace

std::optional<ruzo::TAuthMechanism> MechanismOf(const TConnectionSettings& settings) {
    if (settings.Auth.empty()) return std::nullopt;
    // Named as the server lists them: in upper case.
    const std::optional<ruzo::TAuthMechanism> mechanism = ruzo::AuthMechanismNamed(settings.Auth);
    // A name passes only when the canonical name of its match equals it exactly, so any spelling
    // the lookup accepts that differs from that name is refused.
    if (!mechanism || ruzo::AuthMechanismName(*mechanism) != settings.Auth)
        throw klv::EConvertError("SMTPAUTH=: \"" + ruzo::EscapeControls(settings.Auth) +
                                 "\" is none of PLAIN, LOGIN, CRAM-MD5, XOAUTH2, OAUTHBEARER");
    return mechanism;
}

ruzo::TSmtpLogin LoginOf(const TConnectionSettings& settings, TLoginSecret secret) {
    ruzo::TSmtpLogin login;
    login.User = settings.User;
    login.Mechanism = MechanismOf(settings);
    // An absent mechanism counts as a password, since the server then gets PLAIN or LOGIN.
    const bool token = login.Mechanism && IsToken(*login.Mechanism);
    login.SecretSource = (token ? "token from " : "password from ") + secret.Source;
    login.Secret = std::move(secret.Secret);
    // Only the exact text "none" lets the secret go without TLS; an empty or any other value keeps
    // TLS required.
    login.AllowWithoutTls = settings.Security == "none";
    return login;
}

std::string LoginWarning(const TConnectionSettings& settings) {
    if (settings.User.empty() || settings.Security != "none") return {};
    return "警告: SMTPSECURITY=none のため、" + settings.User +
           " のパスワードを暗号化しない接続 (TLS なし) で送ります。経路上の誰でも読めます。";
}

std::string LoginHintFor(const ruzo::TSmtpFailure& failure, const TConnectionSettings& settings) {
    // No hint once a user is set, or for failures other than a server reply, such as a time-out.
    if (!settings.User.empty() || failure.Cause != ruzo::TSmtpCause::ServerReply) return {};
    const int code = ruzo::ReplyCode(failure.ReplyLine);
    // RFC 4954 6: 530 asks for a login; a relay that knows no sender refuses the recipient.
    const bool asksLogin = code == 530 && !Mentions(failure.ReplyLine, "STARTTLS");
    const bool relayDenied = failure.Step == ruzo::SmtpStep::RcptTo && code == 454 &&
                             Mentions(failure.ReplyLine, "RELAY");
    return asksLogin || relayDenied ? "the server may want a login: add SMTPUSER=" : "";
}

}  // namespace tvl

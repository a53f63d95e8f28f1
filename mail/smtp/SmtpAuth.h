#pragma once
// SMTP AUTH (RFC 4954): the mechanisms this client speaks, the login it is given, and what it
// sends for each mechanism. Every response is base64 text in a klv::TSecret, as it carries the
// password or token in a form anyone can read back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/Secret.h"

namespace ruzo {

enum class TAuthMechanism : std::uint8_t { Plain, Login, CramMd5, XOAuth2, OAuthBearer };

// "PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2" or "OAUTHBEARER", without regard to case.
std::optional<TAuthMechanism> AuthMechanismNamed(std::string_view name);
// The name as the server announces it, in upper case.
std::string_view AuthMechanismName(TAuthMechanism mechanism);

struct TSmtpLogin {
    std::string User;     // empty: no login
    klv::TSecret Secret;  // the password, or the access token for XOAUTH2 and OAUTHBEARER
    // Empty: PLAIN when the server offers it, else LOGIN. CRAM-MD5, XOAUTH2 and OAUTHBEARER are
    // used only when named.
    std::optional<TAuthMechanism> Mechanism;
    // Where the secret came from, for messages: «password from ~/.netrc»; empty: not shown.
    std::string SecretSource;
    // The login goes out over a connection without TLS too.
    bool AllowWithoutTls = false;
};

// RFC 4648 base64 of `bytes`, without line breaks, in a wiped buffer.
klv::TSecret Base64Secret(std::string_view bytes);
// The bytes of strict base64 text (whole groups of four, padding only at the end); nothing
// for text that is not base64.
std::optional<std::string> DecodeBase64Strict(std::string_view text);

// RFC 4616: the initial response «\0user\0secret».
klv::TSecret PlainResponse(std::string_view user, const klv::TSecret& secret);
// RFC 2195: «user hexdigest», the digest the HMAC-MD5 of the decoded challenge keyed with the
// secret, in lower case. Nothing when the challenge (the text of the server's 334 line) is not
// base64 or is empty.
std::optional<klv::TSecret> CramMd5Response(std::string_view user, const klv::TSecret& secret,
                                            std::string_view challenge);
// The bearer token login «user=U\x01auth=Bearer T\x01\x01».
klv::TSecret XOAuth2Response(std::string_view user, const klv::TSecret& token);
// RFC 7628: «n,a=U,\x01host=H\x01port=P\x01auth=Bearer T\x01\x01», with "=" and "," in the user
// name written "=3D" and "=2C" (RFC 5801).
klv::TSecret OAuthBearerResponse(std::string_view user, const klv::TSecret& token,
                                 std::string_view host, int port);

}  // namespace ruzo

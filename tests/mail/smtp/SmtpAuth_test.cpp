/*
 * Checks the parts SMTP authentication is built from: base64 encoding of secrets with a strict
 * decoder, mechanism names, and the base64 responses of PLAIN, CRAM-MD5, XOAUTH2 and OAUTHBEARER.
 * Encoding and decoding run on the same rows, so each row checks both directions, and a second
 * list holds texts the decoder must refuse. Mechanism names must read in any case and write in
 * upper case. Responses are compared with fixed base64 texts, and CRAM-MD5 must also refuse a
 * challenge it cannot decode.
 */
#include "mail/smtp/SmtpAuth.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;
using ruzo::TAuthMechanism;

// Wraps test text in a klv::TSecret, the type the response builders take for passwords and tokens.
klv::TSecret Secret(const char* text) { return klv::TSecret(std::string(text)); }

// RFC 4648 10 and the text forms a strict reader must refuse.
struct Base64Case {
    const char* name;
    friend void PrintTo(const Base64Case& row, std::ostream* os) { *os << row.name; }
    std::string bytes;
    const char* text;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, EncodesAndDecodesBack) {
    // Base64Secret returns a secret, so its View is compared; DecodeBase64Strict returns an
    // optional, compared directly with the bytes.
    EXPECT_EQ(ruzo::Base64Secret(GetParam().bytes).View(), GetParam().text);
    EXPECT_EQ(ruzo::DecodeBase64Strict(GetParam().text), GetParam().bytes);
}

// The s suffix makes AllBits a four-byte std::string; built from the plain literal, the leading
// NUL would leave it empty.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Base64,
    testing::Values(Base64Case{"Empty", "", ""}, Base64Case{"One", "f", "Zg=="},
                    Base64Case{"Two", "fo", "Zm8="}, Base64Case{"Three", "foo", "Zm9v"},
                    Base64Case{"Four", "foob", "Zm9vYg=="}, Base64Case{"Five", "fooba", "Zm9vYmE="},
                    Base64Case{"Six", "foobar", "Zm9vYmFy"},
                    Base64Case{"AllBits", "\0\xFF\xFE\x03"s, "AP/+Aw=="}),
    [](const auto& info) { return std::string(info.param.name); });

class NotBase64 : public testing::TestWithParam<const char*> {};

TEST_P(NotBase64, IsRefused) { EXPECT_EQ(ruzo::DecodeBase64Strict(GetParam()), std::nullopt); }

// Each text breaks one rule: a length not a multiple of four, a line break or blank inside, data
// after padding, three padding signs, padding first, and the - and _ of the URL-safe alphabet.
INSTANTIATE_TEST_SUITE_P(Texts, NotBase64,
                         testing::Values("Zm9", "Zm9v\r\n", "Zm 9v", "Zg==Zm9v", "Z===", "=Zm9",
                                         "Zm9-", "Zm9_", "Zg=A"));

TEST(AuthMechanism, NamesReadWithoutRegardToCaseAndWrittenInUpperCase) {
    const std::pair<const char*, TAuthMechanism> names[] = {
        {"plain", TAuthMechanism::Plain}, {"Login", TAuthMechanism::Login},
        {"cram-md5", TAuthMechanism::CramMd5}, {"XOAUTH2", TAuthMechanism::XOAuth2},
        {"OAuthBearer", TAuthMechanism::OAuthBearer}};
    for (const auto& [name, mechanism] : names) {
        EXPECT_EQ(ruzo::AuthMechanismNamed(name), mechanism) << name;
        std::string upper = name;
        // The cast to unsigned char keeps toupper defined for bytes above 127; the upper-case form
        // is what AuthMechanismName must return.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(ruzo::AuthMechanismName(mechanism), upper);
    }
    // A trailing blank, a cut-short name and mechanisms outside the list all give nullopt, so a
    // name must match whole.
    for (const char* other : {"", "CRAM-MD", "DIGEST-MD5", "PLAIN ", "GSSAPI"})
        EXPECT_EQ(ruzo::AuthMechanismNamed(other), std::nullopt) << other;
}

// Known responses: the examples of the mechanisms' own descriptions where they give one.
struct ResponseCase {
    const char* name;
    friend void PrintTo(const ResponseCase& row, std::ostream* os) { *os << row.name; }
    // build runs inside the test, so each row's secret is made only when that row runs.
    std::function<klv::TSecret()> build;
    const char* base64;
};

class Response : public testing::TestWithParam<ResponseCase> {};

TEST_P(Response, IsTheKnownBase64) { EXPECT_EQ(GetParam().build().View(), GetParam().base64); }

INSTANTIATE_TEST_SUITE_P(
    Vectors, Response,
    testing::Values(
        ResponseCase{"Plain", [] { return ruzo::PlainResponse("report@example.jp", Secret("s3cret")); },
                     "AHJlcG9ydEBleGFtcGxlLmpwAHMzY3JldA=="},
        ResponseCase{"CramMd5",
                     [] {
                         // CramMd5Response returns an optional; this row's challenge is valid
                         // base64, so the dereference expects a value.
                         return *ruzo::CramMd5Response(
                             "tim", Secret("tanstaaftanstaaf"),
                             "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+");
                     },
                     "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"},
        ResponseCase{"XOAuth2",
                     [] {
                         return ruzo::XOAuth2Response("someuser@example.com",
                                                      Secret("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"));
                     },
                     "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNr"
                     "QmhkSFJoZG1semRHRXVZMjl0Q2cBAQ=="},
        ResponseCase{"OAuthBearer",
                     [] {
                         // Unlike XOAUTH2, OAUTHBEARER also carries the server's host and port,
                         // here port 143.
                         return ruzo::OAuthBearerResponse("user@example.com",
                                                          Secret("vF4fzb8tbCt9Mhf1OkiuNpgOXputfxjQAwD90qJi=="),
                                                          "server.example.com", 143);
                     },
                     "bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MTQzAWF1dGg9QmVh"
                     "cmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2c9PQEB"},
        // "=" and "," in the user name are written =3D and =2C: «n,a=a=3Db=2Cc,».
        ResponseCase{"OAuthBearerEscapesTheUserName",
                     [] { return ruzo::OAuthBearerResponse("a=b,c", Secret("t"), "mx", 587); },
                     "bixhPWE9M0RiPTJDYywBaG9zdD1teAFwb3J0PTU4NwFhdXRoPUJlYXJlciB0AQE="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CramMd5Response, RefusesAChallengeThatIsEmptyOrNotBase64) {
    // An empty challenge, the unencoded challenge text, a 7-character text and one with a blank
    // are each answered with nullopt rather than a response.
    for (const char* challenge : {"", "<1896.697170952@postoffice.reston.mci.net>", "PDE4OTY", "PDE4 OTYu"})
        EXPECT_EQ(ruzo::CramMd5Response("tim", Secret("tanstaaftanstaaf"), challenge), std::nullopt)
            << challenge;
}

}  // namespace

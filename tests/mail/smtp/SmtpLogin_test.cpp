/*
 * Tests for the SMTP client's login step. Each test scripts a local server that sends a greeting
 * and an EHLO reply listing some AUTH mechanisms (or none), then a scripted exchange. The test
 * opens a session against it and checks four things: the exact bytes the server received, the
 * failure cause, the failure description, and that the secret shows up in no form in the dialogue
 * trace or the failure text. The Login fixture builds a client that can log in over plain TCP and
 * records every dialogue line with a "C: " or "S: " prefix; each test changes single fields before
 * opening. The Mechanism rows cover how the client chooses a mechanism, the responses it sends and
 * how it judges each reply; the other tests cover OAUTHBEARER, the TLS rule, a missing secret or
 * user, hiding in the trace and the absence of retries.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../MessageFixtures.h"
#include "FakeSmtpServer.h"
#include "mail/smtp/HeloName.h"
#include "mail/smtp/SmtpAuth.h"
#include "mail/smtp/SmtpClient.h"

namespace {

using namespace std::chrono_literals;
using namespace smtptest;
using ruzo::TAuthMechanism;
using ruzo::TSmtpCause;
using ruzo_test::Visible;
using Lines = std::vector<std::string>;

constexpr const char* kUser = "report@example.jp";
constexpr const char* kSecret = "s3cret";
// The secret in the forms a login sends it: alone (LOGIN), in PLAIN, in XOAUTH2.
constexpr const char* kSecretForms[] = {kSecret, "czNjcmV0", "AHXtxY4phRGygBEeaMseDcrdUFKpY7AggV==",
                                        "dXNlcj1yZXBvcnRAZXhhbXBsZS5qcAFhdXRoPUJlYXJlciBzM2NyZXQBAQ=="};
// The request line expected whenever PLAIN is chosen. Its encoded part is the PLAIN entry of
// kSecretForms, so the byte check and ExpectNoSecretShown test the same text.
const std::string kPlainLine = "AUTH PLAIN AHXtxY4phRGygBEeaMseDcrdUFKpY7AggV==\r\n";

// The fake server speaks plain TCP: a login over TLS is shown by the end-to-end tests.
class Login : public testing::Test {
protected:
    Login() {
        EnsureApplication();
        client.Conversation().SetTimeUnit(50ms);
        client.SetTimeOut(4);  // 200 ms
        client.Host = "127.0.0.1";
        client.Login.User = kUser;
        // Every Mechanism row and WithoutTlsIsRefusedUnlessAllowed expect this to be Empty after
        // Open, whether the login succeeded, failed or was never sent.
        client.Login.Secret = klv::TSecret(std::string(kSecret));
        // This text appears in parentheses in every failure description;
        // WithoutTlsIsRefusedUnlessAllowed clears it and its description has no parentheses.
        client.Login.SecretSource = "password from ~/.netrc";
        // The scripted server has no TLS, so without this every login would stop at the TLS rule,
        // as WithoutTlsIsRefusedUnlessAllowed shows.
        client.Login.AllowWithoutTls = true;
        // The trace keeps lines as the client reports them, after any hiding, which is what the
        // Dialogue tests check.
        client.OnDialogue = [this](ruzo::TDialogueSide side, std::string_view line) {
            trace.push_back((side == ruzo::TDialogueSide::Client ? "C: " : "S: ") + std::string(line));
        };
    }

    // Greeting and an EHLO reply announcing `auth` (none when empty), then `rest`.
    static Script Server(const std::string& auth, const Script& rest) {
        // For example, "PLAIN LOGIN" gives "250-mx\r\n250 AUTH PLAIN LOGIN\r\n", while "" gives a
        // single "250 mx\r\n" with no AUTH line.
        const std::string ehlo = auth.empty() ? "250 mx\r\n" : "250-mx\r\n250 AUTH " + auth + "\r\n";
        return Script{S("220 ready\r\n"), C(), S(ehlo)} + rest;
    }
    static std::string Ehlo() {
        // Built from the same local host name as the client's EHLO, so the expected bytes match on
        // any machine.
        return "EHLO " + ruzo::HeloName(ruzo::TSocketTalk::LocalHostName(), "127.0.0.1") + "\r\n";
    }
    bool Open(FakeSmtpServer& server) {
        // The port is known only once the server exists, so it is set here rather than in the
        // constructor.
        client.Port = server.Port();
        return client.OpenSession();
    }
    // Neither what was shown nor the failure holds the secret in any form.
    void ExpectNoSecretShown() const {
        // All four forms are searched for, both in the description and in every trace line, so a
        // leak in any encoding fails the test.
        const std::string describe = client.LastFailure().Describe();
        for (const char* form : kSecretForms) {
            EXPECT_EQ(describe.find(form), std::string::npos) << describe;
            for (const std::string& line : trace) EXPECT_EQ(line.find(form), std::string::npos) << line;
        }
    }

    ruzo::TSMTPClient client;
    Lines trace;
};

struct LoginCase {
    const char* name;
    friend void PrintTo(const LoginCase& row, std::ostream* os) { *os << row.name; }
    const char* offered;  // the mechanisms after AUTH in the EHLO reply; "" for no AUTH line
    // When empty, the client chooses from what is offered: the rows show PLAIN chosen before
    // LOGIN, even when LOGIN is listed first.
    std::optional<TAuthMechanism> mechanism;
    Script exchange;    // the server's part after EHLO
    std::string sent;   // the client's bytes after EHLO
    TSmtpCause cause;   // None: logged in
    // Empty when the login succeeds.
    const char* describes;
};

class Mechanism : public Login, public testing::WithParamInterface<LoginCase> {};

TEST_P(Mechanism, SendsItsResponsesAndJudgesTheReply) {
    const LoginCase& c = GetParam();
    client.Login.Mechanism = c.mechanism;
    FakeSmtpServer server(Server(c.offered, c.exchange));
    // Open reports success exactly for the rows whose cause is None.
    EXPECT_EQ(Open(server), c.cause == TSmtpCause::None);
    // An empty `sent` means the client wrote nothing after EHLO, as in the rows it refuses itself.
    EXPECT_EQ(Visible(server.Received()), Visible(Ehlo() + c.sent));
    EXPECT_EQ(client.LastFailure().Cause, c.cause) << client.LastFailure().Describe();
    EXPECT_EQ(client.LastFailure().Describe(), c.describes);
    EXPECT_TRUE(client.Login.Secret.Empty());
    ExpectNoSecretShown();
}

// One client turn answered with 235, for mechanisms that put their whole response on the AUTH
// line.
const Script kAccepted{C(), S("235 2.7.0 accepted\r\n")};
const char* const kRefused535 = "535 5.7.8 authentication failed\r\n";

// In the two challenge rows, `sent` stops at the AUTH line, so the client writes no answer to a
// 334 it cannot use and reports that line in the description. In the three client-refused rows,
// the description lists the offered mechanisms so the reason can be seen.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, Mechanism,
    testing::Values(
        LoginCase{"PlainFirstWhenOffered", "LOGIN PLAIN", {}, kAccepted, kPlainLine, TSmtpCause::None, ""},
        LoginCase{"LoginWhenPlainIsNotOffered", "CRAM-MD5 LOGIN", {},
                  {C(), S("334 VXNlcm5hbWU6\r\n"), C(), S("334 UGFzc3dvcmQ6\r\n"), C(), S("235 ok\r\n")},
                  "AUTH LOGIN\r\ncmVwb3J0QGV4YW1wbGUuanA=\r\nczNjcmV0\r\n", TSmtpCause::None, ""},
        LoginCase{"CramMd5WhenNamed", "PLAIN CRAM-MD5", TAuthMechanism::CramMd5,
                  {C(), S("334 PDEyMzQuNTY3OEBteC5leGFtcGxlLmpwPg==\r\n"), C(), S("235 ok\r\n")},
                  "AUTH CRAM-MD5\r\ncmVwb3J0QGV4YW1wbGUuanAgMTk2MTE4MzQ4NDExOWYwMzAyZTMxMWJkMGMwYTkxZjk=\r\n",
                  TSmtpCause::None, ""},
        LoginCase{"XOAuth2WhenNamed", "PLAIN XOAUTH2", TAuthMechanism::XOAuth2, kAccepted,
                  "AUTH XOAUTH2 dXNlcj1yZXBvcnRAZXhhbXBsZS5qcAFhdXRoPUJlYXJlciBzM2NyZXQBAQ==\r\n",
                  TSmtpCause::None, ""},
        // A refused token: a 334 with the error, our empty line, then the final reply.
        LoginCase{"XOAuth2TokenRefused", "XOAUTH2", TAuthMechanism::XOAuth2,
                  {C(), S("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n"), C(), S(kRefused535)},
                  "AUTH XOAUTH2 dXNlcj1yZXBvcnRAZXhhbXBsZS5qcAFhdXRoPUJlYXJlciBzM2NyZXQBAQ==\r\n\r\n",
                  TSmtpCause::ServerReply,
                  "AUTH XOAUTH2 as report@example.jp (password from ~/.netrc): 535 5.7.8 authentication failed"},
        LoginCase{"WrongPassword", "PLAIN", {}, {C(), S(kRefused535)}, kPlainLine, TSmtpCause::ServerReply,
                  "AUTH PLAIN as report@example.jp (password from ~/.netrc): 535 5.7.8 authentication failed"},
        LoginCase{"Deferred454", "PLAIN", {}, {C(), S("454 4.7.0 try later\r\n")}, kPlainLine,
                  TSmtpCause::ServerReply,
                  "AUTH PLAIN as report@example.jp (password from ~/.netrc): 454 4.7.0 try later"},
        LoginCase{"CramMd5ChallengeNotBase64", "CRAM-MD5", TAuthMechanism::CramMd5,
                  {C(), S("334 <1.2@mx>\r\n"), C(), S("501 cancelled\r\n")}, "AUTH CRAM-MD5\r\n",
                  TSmtpCause::ServerReply,
                  "AUTH CRAM-MD5 as report@example.jp (password from ~/.netrc): 334 <1.2@mx> "
                  "(a challenge that is empty or not base64)"},
        LoginCase{"ChallengeAfterPlain", "PLAIN", {}, {C(), S("334 \r\n"), C(), S("501 cancelled\r\n")},
                  kPlainLine, TSmtpCause::ServerReply,
                  "AUTH PLAIN as report@example.jp (password from ~/.netrc): 334  "
                  "(a challenge the mechanism has no response for)"},
        // Refused by the client: nothing goes out after EHLO.
        LoginCase{"OnlyCramMd5OfferedNoneNamed", "CRAM-MD5", {}, {}, "", TSmtpCause::Auth,
                  "AUTH as report@example.jp (password from ~/.netrc): the server offers AUTH CRAM-MD5, "
                  "not PLAIN or LOGIN"},
        LoginCase{"NamedNotOffered", "PLAIN LOGIN", TAuthMechanism::XOAuth2, {}, "", TSmtpCause::Auth,
                  "AUTH XOAUTH2 as report@example.jp (password from ~/.netrc): the server offers AUTH "
                  "PLAIN LOGIN, not XOAUTH2"},
        LoginCase{"NoAuthOffered", "", {}, {}, "", TSmtpCause::Auth,
                  "AUTH as report@example.jp (password from ~/.netrc): the server offers no AUTH"}),
    [](const auto& info) { return std::string(info.param.name); });

// RFC 7628: the host and port the client connected to go into the response.
TEST_F(Login, OAuthBearerNamesHostAndPortAndAnswersARefusedTokenWithAQ) {
    // The response built for this mechanism depends on the connection, so it is checked against
    // the server's actual port.
    client.Login.Mechanism = TAuthMechanism::OAuthBearer;
    FakeSmtpServer server(Server("OAUTHBEARER", {C(), S("334 eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n"),
                                                 C(), S(kRefused535)}));
    EXPECT_FALSE(Open(server));
    // The literal is split after "\x01" because a hex escape would otherwise swallow the hex digit
    // "a" of "auth".
    const std::string gs2 = "n,a=report@example.jp,\x01host=127.0.0.1\x01port=" +
                            std::to_string(server.Port()) + "\x01" "auth=Bearer s3cret\x01\x01";
    // After the 334 error challenge, the client answers with the fixed line AQ== before the
    // server's final 535.
    EXPECT_EQ(Visible(server.Received()),
              Visible(Ehlo() + "AUTH OAUTHBEARER " + std::string(ruzo::Base64Secret(gs2).View()) +
                      "\r\nAQ==\r\n"));
    EXPECT_EQ(client.LastFailure().Describe(),
              "AUTH OAUTHBEARER as report@example.jp (password from ~/.netrc): 535 5.7.8 authentication failed");
    ExpectNoSecretShown();
}

TEST_F(Login, WithoutTlsIsRefusedUnlessAllowed) {
    client.Login.AllowWithoutTls = false;
    // With no source text, the description drops the parenthesised part.
    client.Login.SecretSource.clear();
    FakeSmtpServer server(Server("PLAIN LOGIN", {}));
    EXPECT_FALSE(Open(server));
    // The refusal happens before any AUTH line is written: only EHLO reaches the server.
    EXPECT_EQ(server.Received(), Ehlo());
    EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::Auth);
    EXPECT_EQ(client.LastFailure().Step, ruzo::SmtpStep::Auth);
    EXPECT_EQ(client.LastFailure().Describe(),
              "AUTH as report@example.jp: the connection is not protected by TLS; a login is sent only "
              "through TLS");
    // The secret is discarded even though it was never sent.
    EXPECT_TRUE(client.Login.Secret.Empty());
}

TEST_F(Login, NoSecretIsRefusedRatherThanSentEmpty) {
    // With an empty secret the client refuses the login itself rather than sending an empty
    // credential.
    client.Login.Secret.Clear();
    FakeSmtpServer server(Server("PLAIN", {}));
    EXPECT_FALSE(Open(server));
    EXPECT_EQ(server.Received(), Ehlo());
    EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::Auth);
}

TEST_F(Login, NoUserNoLogin) {
    client.Login.User.clear();
    FakeSmtpServer server(Server("PLAIN", {}));
    // Without a user the login is skipped entirely, and the session opens with nothing sent after
    // EHLO.
    EXPECT_TRUE(Open(server));
    EXPECT_EQ(server.Received(), Ehlo());
}

// Client lines of the exchange are hidden, the mechanism name kept; server lines are shown.
TEST_F(Login, DialogueHidesEveryClientLineOfTheExchange) {
    FakeSmtpServer server(Server("LOGIN", {C(), S("334 VXNlcm5hbWU6\r\n"), C(), S("334 UGFzc3dvcmQ6\r\n"), C(),
                                           S("235 ok\r\n")}));
    ASSERT_TRUE(Open(server)) << client.LastFailure().Describe();
    // The last six trace lines are the whole AUTH LOGIN exchange, since nothing is traced after
    // the 235.
    const Lines exchange(trace.end() - 6, trace.end());
    EXPECT_EQ(exchange, (Lines{"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: <credentials hidden>",
                               "S: 334 UGFzc3dvcmQ6", "C: <credentials hidden>", "S: 235 ok"}));
}

TEST_F(Login, DialogueShowsTheMechanismOfAnInitialResponseOnly) {
    FakeSmtpServer server(Server("PLAIN", kAccepted));
    ASSERT_TRUE(Open(server)) << client.LastFailure().Describe();
    EXPECT_EQ(trace.at(trace.size() - 2), "C: AUTH PLAIN <credentials hidden>");
    EXPECT_EQ(trace.back(), "S: 235 2.7.0 accepted");
}

// A refused login is final: the session ends without another mechanism.
TEST_F(Login, RefusedLoginIsNotRetriedWithAnotherMechanism) {
    // The 221 is scripted so that the later Quit is answered. The received bytes prove that only
    // the PLAIN attempt was made, with no LOGIN attempt before QUIT.
    FakeSmtpServer server(Server("PLAIN LOGIN", {C(), S(kRefused535), C(), S("221 bye\r\n")}));
    EXPECT_FALSE(Open(server));
    client.Quit();
    EXPECT_EQ(Visible(server.Received()), Visible(Ehlo() + kPlainLine + "QUIT\r\n"));
}

}  // namespace

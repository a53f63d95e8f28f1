/*
 * Checks how connection settings become SMTP login details. The tests cover how an Auth name maps
 * to a mechanism, how a found secret and its source are described in the login, when a secret may
 * travel without TLS, and which server replies prompt a hint to add SMTPUSER. Settings builds the
 * settings from a user, an Auth name and an optional security mode. The two parameterised tables
 * name their rows through PrintTo and the instantiation's name generator, so a failure shows which
 * row failed.
 */
#include "delivery/LoginSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/Exceptions.h"

namespace {

using ruzo::TAuthMechanism;
using ruzo::TSmtpCause;
namespace Step = ruzo::SmtpStep;

// Security defaults to empty, which is not the explicit none that lets a secret go without TLS.
tvl::TConnectionSettings Settings(std::string user, std::string auth, std::string security = "") {
    tvl::TConnectionSettings settings;
    settings.User = std::move(user);
    settings.Auth = std::move(auth);
    settings.Security = std::move(security);
    return settings;
}

struct MechanismCase {
    const char* name;
    // Found by gtest through argument-dependent lookup, so a failing row prints its name instead
    // of raw bytes.
    friend void PrintTo(const MechanismCase& row, std::ostream* os) { *os << row.name; }
    std::string auth;
    std::optional<TAuthMechanism> mechanism;  // none: raises, unless `auth` is empty
};

class Mechanisms : public testing::TestWithParam<MechanismCase> {};

TEST_P(Mechanisms, AreNamedExactlyAsServersListThem) {
    const MechanismCase& c = GetParam();
    const tvl::TConnectionSettings settings = Settings("u", c.auth);
    // An empty Auth must give nullopt, leaving the choice to the server; any other name without an
    // expected mechanism must throw EConvertError.
    if (c.mechanism || c.auth.empty()) {
        EXPECT_EQ(tvl::MechanismOf(settings), c.mechanism);
    } else {
        EXPECT_THROW(tvl::MechanismOf(settings), klv::EConvertError);
    }
}

// Names must match the listed spelling exactly: the lower-case, unknown and trailing-blank rows
// all expect a throw.
INSTANTIATE_TEST_SUITE_P(
    Values, Mechanisms,
    testing::Values(MechanismCase{"AbsentChoosesByTheServer", "", std::nullopt},
                    MechanismCase{"Plain", "PLAIN", TAuthMechanism::Plain},
                    MechanismCase{"Login", "LOGIN", TAuthMechanism::Login},
                    MechanismCase{"CramMd5", "CRAM-MD5", TAuthMechanism::CramMd5},
                    MechanismCase{"XOAuth2", "XOAUTH2", TAuthMechanism::XOAuth2},
                    MechanismCase{"OAuthBearer", "OAUTHBEARER", TAuthMechanism::OAuthBearer},
                    MechanismCase{"LowerCaseRefused", "plain", std::nullopt},
                    MechanismCase{"UnknownRefused", "DIGEST-MD5", std::nullopt},
                    MechanismCase{"TrailingBlankRefused", "PLAIN ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginOf, CarriesUserSecretAndWhereTheSecretCameFrom) {
    ruzo::TSmtpLogin login = tvl::LoginOf(Settings("report@example.jp", ""),
                                          {klv::TSecret(std::string("pw")), "~/.netrc"});
    EXPECT_EQ(login.User, "report@example.jp");
    EXPECT_EQ(login.Secret.View(), "pw");
    EXPECT_EQ(login.Mechanism, std::nullopt);
    // The source is prefixed with "password from" because PLAIN-style login is in use; the next
    // test shows a token mechanism saying token instead.
    EXPECT_EQ(login.SecretSource, "password from ~/.netrc");
    EXPECT_FALSE(login.AllowWithoutTls);
}

TEST(LoginOf, ATokenMechanismSaysToken) {
    ruzo::TSmtpLogin login = tvl::LoginOf(Settings("u", "XOAUTH2"),
                                          {klv::TSecret(std::string("t")), "--password-command"});
    EXPECT_EQ(login.SecretSource, "token from --password-command");
}

// AllowWithoutTls needs Security to be exactly none, and LoginWarning names the user only in that
// case; an empty user gives no warning even with none.
TEST(LoginOf, OnlyAnExplicitNoneLetsTheSecretGoWithoutTls) {
    EXPECT_TRUE(tvl::LoginOf(Settings("u", "", "none"), {}).AllowWithoutTls);
    EXPECT_FALSE(tvl::LoginOf(Settings("u", "", "starttls"), {}).AllowWithoutTls);
    EXPECT_NE(tvl::LoginWarning(Settings("u", "", "none")).find("u"), std::string::npos);
    EXPECT_EQ(tvl::LoginWarning(Settings("u", "", "starttls")), "");
    EXPECT_EQ(tvl::LoginWarning(Settings("", "", "none")), "");
}

struct HintCase {
    const char* name;
    friend void PrintTo(const HintCase& row, std::ostream* os) { *os << row.name; }
    std::string user;
    ruzo::TSmtpStep step;
    std::string reply;
    bool hinted;
};

class LoginHints : public testing::TestWithParam<HintCase> {};

TEST_P(LoginHints, SuggestSmtpUserWhereTheServerWantsALogin) {
    const HintCase& c = GetParam();
    // Each row fills in a ServerReply failure at the given step with the given reply line.
    ruzo::TSmtpFailure failure;
    failure.Step = c.step;
    failure.Cause = TSmtpCause::ServerReply;
    failure.ReplyLine = c.reply;
    const std::string hint = tvl::LoginHintFor(failure, Settings(c.user, ""));
    EXPECT_EQ(hint, c.hinted ? "the server may want a login: add SMTPUSER=" : "");
}

// With no user, a hint comes only for the 530 asking for authentication and the 454 relay denial;
// the STARTTLS 530, the 451 and an already-set user give none.
INSTANTIATE_TEST_SUITE_P(
    Values, LoginHints,
    testing::Values(
        HintCase{"AuthenticationRequired", "", Step::MailFrom, "530 5.7.0 Authentication required", true},
        HintCase{"RelayDeniedAtRcpt", "", Step::RcptTo, "454 4.7.1 <a@b>: Relay access denied", true},
        HintCase{"StartTlsFirstIsForTheTlsHint", "", Step::MailFrom, "530 5.7.0 Must issue a STARTTLS command first", false},
        HintCase{"OtherTemporaryRcpt", "", Step::RcptTo, "451 4.3.0 try later", false},
        HintCase{"UserAlreadySet", "u", Step::MailFrom, "530 5.7.0 Authentication required", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks three things: how the TLS mode is chosen from the security setting, the port and a login,
 * which settings TlsPolicyOf refuses with an exception before any connection, and which hint text
 * TlsHintFor gives for a failed SMTP exchange. Each suite takes rows of expected outcomes. Each
 * row's name becomes the test name through the name generator and PrintTo. The hint suite first
 * derives the policy from the same settings and port, so a hint depends both on the configured
 * security and on the mode that policy picked.
 */
#include "delivery/TlsSettings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace {

using testutil::ScratchDir;
using ruzo::TTlsMode;
using ruzo::TSmtpCause;

// One row holds a security setting, the server port, the mode TlsPolicyOf must pick, and a login
// user. When the setting is unset, a user alone moves ports other than 465 from plain to STARTTLS,
// while "none" stays plain.
struct ModeCase {
    const char* name;
    // Prints only the row name, so failure output names the case instead of dumping every field.
    friend void PrintTo(const ModeCase& row, std::ostream* os) { *os << row.name; }
    std::string security;
    int port;
    TTlsMode mode;
    std::string user;  // SMTPUSER=
};

class SecurityModes : public testing::TestWithParam<ModeCase> {};

TEST_P(SecurityModes, FollowTheSettingOrThePort) {
    tvl::TConnectionSettings settings;
    settings.Security = GetParam().security;
    settings.User = GetParam().user;
    // The folder argument is empty because these rows name no CA file to resolve.
    EXPECT_EQ(tvl::TlsPolicyOf(settings, GetParam().port, "").Mode, GetParam().mode);
}

// RFC 8314 3.3: port 465 is TLS from the first byte; unset, any other port stays plain unless
// a login's secret is to go over it.
INSTANTIATE_TEST_SUITE_P(
    Values, SecurityModes,
    testing::Values(ModeCase{"UnsetOn465IsTls", "", 465, TTlsMode::tmImplicit, ""},
                    ModeCase{"UnsetOn25IsPlain", "", 25, TTlsMode::tmNone, ""},
                    ModeCase{"UnsetOn587IsPlain", "", 587, TTlsMode::tmNone, ""},
                    ModeCase{"Tls", "tls", 25, TTlsMode::tmImplicit, ""},
                    ModeCase{"StartTls", "starttls", 587, TTlsMode::tmStartTls, ""},
                    ModeCase{"NoneEvenOn465", "none", 465, TTlsMode::tmNone, ""},
                    ModeCase{"UnsetWithLoginOn587IsStartTls", "", 587, TTlsMode::tmStartTls, "u"},
                    ModeCase{"UnsetWithLoginOn25IsStartTls", "", 25, TTlsMode::tmStartTls, "u"},
                    ModeCase{"UnsetWithLoginOn465IsTls", "", 465, TTlsMode::tmImplicit, "u"},
                    ModeCase{"NoneWithLoginStaysNone", "none", 587, TTlsMode::tmNone, "u"}),
    [](const auto& info) { return std::string(info.param.name); });

// One refusal row holds whole settings built by Settings and which exception type TlsPolicyOf must
// raise for them.
struct RefusalCase {
    const char* name;
    friend void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.name; }
    tvl::TConnectionSettings settings;
    bool fileError;  // klv::EFOpenError, else klv::EConvertError
};

class UnusableSettings : public testing::TestWithParam<RefusalCase> {};

TEST_P(UnusableSettings, RaiseBeforeAnythingConnects) {
    // The scratch folder is passed as the place relative CA file names are resolved in, so
    // "empty.pem" and "missing.pem" are both looked for inside it.
    ScratchDir dir;
    dir.write("empty.pem", "-----BEGIN NOTHING-----\n");
    const RefusalCase& c = GetParam();
    if (c.fileError) {
        EXPECT_THROW(tvl::TlsPolicyOf(c.settings, 25, dir.path("")), klv::EFOpenError);
    } else {
        EXPECT_THROW(tvl::TlsPolicyOf(c.settings, 25, dir.path("")), klv::EConvertError);
    }
}

// Sets only security, CA file and fingerprint; every other field keeps its default.
tvl::TConnectionSettings Settings(std::string security, std::string caFile, std::string fingerprint) {
    tvl::TConnectionSettings settings;
    settings.Security = std::move(security);
    settings.CaFile = std::move(caFile);
    settings.Fingerprint = std::move(fingerprint);
    return settings;
}

// The security value is matched with case, so "TLS" is refused where "tls" is accepted; the
// fingerprint row shows a value too short to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, UnusableSettings,
    testing::Values(
        RefusalCase{"UnknownSecurity", Settings("ssl", "", ""), false},
        RefusalCase{"SecurityInUpperCase", Settings("TLS", "", ""), false},
        RefusalCase{"MissingCaFile", Settings("tls", "missing.pem", ""), true},
        // Relative: taken from the definition's folder, where it holds no certificate.
        RefusalCase{"CaFileWithoutCertificate", Settings("tls", "empty.pem", ""), true},
        RefusalCase{"MalformedFingerprint", Settings("tls", "", "sha256:12"), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HintCase {
    const char* name;
    friend void PrintTo(const HintCase& row, std::ostream* os) { *os << row.name; }
    std::string security;
    int port;
    ruzo::TSmtpFailure failure;
    bool offeredStartTls;
    std::string hint;
};

// The reply and socket error kind default to empty and a connect error; only the TLS and 530 rows
// pass other values.
ruzo::TSmtpFailure Failure(ruzo::TSmtpStep step, TSmtpCause cause, std::string reply = "",
                           ruzo::TErrorEvent kind = ruzo::TErrorEvent::eeConnect) {
    ruzo::TSmtpFailure failure;
    failure.Step = step;
    failure.Cause = cause;
    failure.ReplyLine = std::move(reply);
    failure.SocketErrorKind = kind;
    return failure;
}

class Hints : public testing::TestWithParam<HintCase> {};

TEST_P(Hints, NameTheSettingThatFitsTheServer) {
    const HintCase& c = GetParam();
    tvl::TConnectionSettings settings;
    settings.Security = c.security;
    // The policy comes from the same settings. A greeting time-out on 465 gets the TLS hint under
    // "none", but none when the setting is unset, since the policy is already implicit TLS there.
    const ruzo::TTlsPolicy policy = tvl::TlsPolicyOf(settings, c.port, "");
    EXPECT_EQ(tvl::TlsHintFor(c.failure, settings, policy, c.port, c.offeredStartTls), c.hint);
}

namespace Step = ruzo::SmtpStep;
const char* const kPort465 = "port 465 expects TLS from the first byte: SMTPSECURITY=tls";
const char* const kPlainFirst = "the server speaks plain SMTP first: use SMTPSECURITY=starttls";

// A 530 reply gets the STARTTLS hint only when the server offered STARTTLS and the security is
// unset. A handshake failure under tls suggests starttls, while a certificate refusal gets no
// hint.
INSTANTIATE_TEST_SUITE_P(
    Values, Hints,
    testing::Values(
        HintCase{"PlainGreetingTimeOutOn465", "none", 465, Failure(Step::Greeting, TSmtpCause::TimeOut), false, kPort465},
        HintCase{"PlainGreetingTimeOutOn25", "none", 25, Failure(Step::Greeting, TSmtpCause::TimeOut), false, ""},
        HintCase{"TlsGreetingTimeOutOn465", "", 465, Failure(Step::Greeting, TSmtpCause::TimeOut), false, ""},
        HintCase{"HandshakeMetPlainSmtp", "tls", 25,
                 Failure(Step::Tls, TSmtpCause::Tls, "", ruzo::TErrorEvent::eeHandshake), false, kPlainFirst},
        HintCase{"CertificateRefusedGetsNone", "tls", 25,
                 Failure(Step::Tls, TSmtpCause::Tls, "", ruzo::TErrorEvent::eeCertificate), false, ""},
        HintCase{"Reply530AfterStartTlsOffered", "", 25,
                 Failure(Step::MailFrom, TSmtpCause::ServerReply, "530 5.7.0 STARTTLS first"), true,
                 "use SMTPSECURITY=starttls"},
        HintCase{"Reply530WithoutStartTlsOffered", "", 25,
                 Failure(Step::MailFrom, TSmtpCause::ServerReply, "530 5.7.0 no"), false, ""},
        HintCase{"Reply530WithSecuritySet", "none", 25,
                 Failure(Step::MailFrom, TSmtpCause::ServerReply, "530 5.7.0 no"), true, ""},
        HintCase{"OtherRefusal", "", 25,
                 Failure(Step::MailFrom, TSmtpCause::ServerReply, "550 no"), true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

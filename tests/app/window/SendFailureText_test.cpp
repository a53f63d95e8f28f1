// The failure box of a send: the reason line, and which hint goes with it.
#include <gtest/gtest.h>

#include "app/window/SendFailureText.h"

namespace {

using ruzo::TErrorEvent;
using ruzo::TSmtpCause;
using ruzo::TSmtpFailure;
namespace Step = ruzo::SmtpStep;

// This is the hint the tests expect after a connection failure, with the CR LF line breaks the
// boxes use.
const QString ConnectionHint = QStringLiteral(
    "SMTP サーバ名とポートが正しいか、\r\n"
    "もしくはファイアウオール等でブロックしていないか確認してください。");

// Builds a failure from step, cause and socket error kind, leaving the reply line and hint at
// their defaults.
TSmtpFailure Failure(ruzo::TSmtpStep step, TSmtpCause cause, TErrorEvent kind = TErrorEvent::eeConnect) {
    TSmtpFailure failure;
    failure.Step = step;
    failure.Cause = cause;
    failure.SocketErrorKind = kind;
    return failure;
}

struct ConnectionCase {
    const char* Name;
    TSmtpFailure Failure;
    bool NoConnection;
    // PrintTo lets gtest show the case name in failure output instead of the raw bytes.
    friend void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.Name; }
};

class ConnectionFailure : public testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionFailure, OnlyAFailedConnectionGetsTheServerAndFirewallHint) {
    const ConnectionCase& c = GetParam();
    // Both the predicate and the ending of the text are checked, so the two cannot disagree about
    // whether the hint belongs.
    EXPECT_EQ(tvl::IsConnectionFailure(c.Failure), c.NoConnection);
    EXPECT_EQ(tvl::SendFailureText(c.Failure).endsWith(ConnectionHint), c.NoConnection);
}

// Only three cases count as a failed connection: a failed lookup or connect at the greeting, and a
// greeting time-out. A socket error while receiving, a close or a refusing reply at the greeting,
// and any failure at a later step do not. The last argument names each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectionFailure,
    testing::Values(
        ConnectionCase{"HostNotFound", Failure(Step::Greeting, TSmtpCause::SocketError, TErrorEvent::eeLookup), true},
        ConnectionCase{"ConnectionRefused", Failure(Step::Greeting, TSmtpCause::SocketError, TErrorEvent::eeConnect), true},
        ConnectionCase{"NoGreetingInTime", Failure(Step::Greeting, TSmtpCause::TimeOut), true},
        ConnectionCase{"ClosedBeforeGreeting", Failure(Step::Greeting, TSmtpCause::Disconnected), false},
        ConnectionCase{"GreetingRefuses", Failure(Step::Greeting, TSmtpCause::ServerReply), false},
        ConnectionCase{"ResetWhileReading", Failure(Step::Greeting, TSmtpCause::SocketError, TErrorEvent::eeReceive), false},
        ConnectionCase{"CertificateRejected", Failure(Step::Tls, TSmtpCause::SocketError, TErrorEvent::eeCertificate), false},
        ConnectionCase{"HelloTimesOut", Failure(Step::Ehlo, TSmtpCause::TimeOut), false},
        ConnectionCase{"RecipientRefused", Failure(Step::RcptTo, TSmtpCause::ServerReply), false},
        ConnectionCase{"SendFails", Failure(Step::EndOfData, TSmtpCause::SocketError, TErrorEvent::eeSend), false},
        ConnectionCase{"NothingFailed", TSmtpFailure{}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SendFailureText, GivesTheReasonLineOfTheCommandLine) {
    TSmtpFailure failure = Failure(Step::RcptTo, TSmtpCause::ServerReply);
    // The reply line follows the step's command name, here RCPT TO, on the line after the fixed
    // first line.
    failure.ReplyLine = "550 5.1.1 no such user";
    EXPECT_EQ(tvl::SendFailureText(failure),
              QStringLiteral("送信に失敗しました。\r\nRCPT TO: 550 5.1.1 no such user"));
}

TEST(SendFailureText, TheDeliverysHintGetsItsOwnLineInPlaceOfTheConnectionHint) {
    // A greeting time-out would normally get the connection hint; a Hint from the delivery
    // replaces it on a line of its own.
    TSmtpFailure failure = Failure(Step::Greeting, TSmtpCause::TimeOut);
    failure.Hint = "is the port one of implicit TLS? try SMTPSECURITY=tls";
    EXPECT_EQ(tvl::SendFailureText(failure),
              QStringLiteral("送信に失敗しました。\r\ngreeting: no complete reply within the time-out\r\n"
                             "is the port one of implicit TLS? try SMTPSECURITY=tls"));
}

// A cancelled send failed at no fault of the server's: no step, no cause, no hint, at any step.
TEST(SendFailureText, ACancelledSendSaysItWasNotSentAndNothingElse) {
    // Every step is checked, and the Hint set here must not appear in the text either.
    for (const ruzo::TSmtpStep& step : {Step::Greeting, Step::Tls, Step::RcptTo, Step::EndOfData}) {
        TSmtpFailure failure = Failure(step, TSmtpCause::Cancelled);
        failure.Hint = "use SMTPSECURITY=starttls";
        EXPECT_EQ(tvl::SendFailureText(failure), QStringLiteral("送信を中止しました。メールは送信されていません。"))
            << step.Name;
    }
}

TEST(SendFailureText, AnExceptionsMessageStandsForTheReason) {
    const QString message = QStringLiteral("添付ファイル \"a.pdf\" は開けません");
    // With an empty failure, the exception's message is the whole second line; with a socket error
    // at the greeting, the connection hint follows it.
    EXPECT_EQ(tvl::SendExceptionText(message, TSmtpFailure{}),
              QStringLiteral("送信に失敗しました。\r\n") + message);
    EXPECT_EQ(tvl::SendExceptionText(message, Failure(Step::Greeting, TSmtpCause::SocketError)),
              QStringLiteral("送信に失敗しました。\r\n") + message + QStringLiteral("\r\n") + ConnectionHint);
}

}  // namespace

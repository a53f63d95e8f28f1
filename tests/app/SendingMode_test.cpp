/*
 * Checks the helpers of the command-line sending mode. tvl::ExitCodeFor maps an SMTP failure to 0
 * when delivered, and to 2 or 3 to tell a permanent failure from a temporary one.
 * tvl::FatalErrorText formats a fatal message as one line. tvl::AddAttachments keeps existing
 * files and writes a warning for each rejected path. tvl::IsBlankArgument counts full-width spaces
 * as blank.
 */
#include "app/SendingMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "app/Arguments.h"
#include "app/FatalError.h"
#include "tests/support/ScratchDir.h"

namespace {

using ruzo::TSmtpCause;
using ruzo::TSmtpFailure;
using ruzo::TSmtpStep;
namespace Step = ruzo::SmtpStep;

// One expected exit code for one failure; a default-built failure is the delivered case.
struct ExitCase {
    const char* name;
    friend void PrintTo(const ExitCase& row, std::ostream* os) { *os << row.name; }
    TSmtpFailure failure;
    int code;
};

// Builds a failure with only the step, cause and reply line set; the reply stays empty for causes
// that carry none.
TSmtpFailure Failure(TSmtpStep step, TSmtpCause cause, std::string reply = {}) {
    TSmtpFailure f;
    f.Step = step;
    f.Cause = cause;
    f.ReplyLine = std::move(reply);
    return f;
}

class ExitCodes : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, TellPermanentFromTemporary) {
    EXPECT_EQ(tvl::ExitCodeFor(GetParam().failure), GetParam().code);
}

// In these rows, a ServerReply starting with 4 gives 3, and one starting with 5, an unexpected 2xx
// reply or a line without a code gives 2. TimeOut, SocketError and Disconnected give 3. TooLarge,
// Refusal, ReplyTooLong, ReplyTooSlow, Tls and Auth give 2. A default failure, Delivered, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Causes, ExitCodes,
    testing::Values(
        ExitCase{"Delivered", {}, 0},
        ExitCase{"Refused550", Failure(Step::RcptTo, TSmtpCause::ServerReply, "550 no"), 2},
        ExitCase{"Unexpected251", Failure(Step::RcptTo, TSmtpCause::ServerReply, "251 fwd"), 2},
        ExitCase{"GarbageLine", Failure(Step::Helo, TSmtpCause::ServerReply, "hello?"), 2},
        ExitCase{"EhloRefused550", Failure(Step::Ehlo, TSmtpCause::ServerReply, "550 no"), 2},
        ExitCase{"EhloDeferred421", Failure(Step::Ehlo, TSmtpCause::ServerReply, "421 busy"), 3},
        ExitCase{"AboveTheSizeLimit", Failure(Step::MailFrom, TSmtpCause::TooLarge), 2},
        ExitCase{"Deferred451", Failure(Step::MailFrom, TSmtpCause::ServerReply, "451 later"), 3},
        ExitCase{"NoRecipients", Failure(TSmtpStep{}, TSmtpCause::Refusal), 2},
        ExitCase{"ReplyTooLong", Failure(Step::Greeting, TSmtpCause::ReplyTooLong), 2},
        ExitCase{"ReplyTooSlow", Failure(Step::Data, TSmtpCause::ReplyTooSlow), 2},
        ExitCase{"TimeOut", Failure(Step::EndOfData, TSmtpCause::TimeOut), 3},
        ExitCase{"ConnectionRefused", Failure(Step::Greeting, TSmtpCause::SocketError), 3},
        ExitCase{"ConnectionLost", Failure(Step::Data, TSmtpCause::Disconnected), 3},
        ExitCase{"CertificateRefused", Failure(Step::Tls, TSmtpCause::Tls), 2},
        ExitCase{"NoStartTlsOffered", Failure(Step::StartTls, TSmtpCause::Tls), 2},
        ExitCase{"StartTlsRefused554", Failure(Step::StartTls, TSmtpCause::ServerReply, "554 no"), 2},
        ExitCase{"StartTlsDeferred454", Failure(Step::StartTls, TSmtpCause::ServerReply, "454 later"), 3},
        ExitCase{"HandshakeTimeOut", Failure(Step::Tls, TSmtpCause::TimeOut), 3},
        ExitCase{"HandshakeConnectionLost", Failure(Step::Tls, TSmtpCause::Disconnected), 3},
        ExitCase{"LoginNotSentWithoutTls", Failure(Step::Auth, TSmtpCause::Auth), 2},
        ExitCase{"LoginRefused535", Failure(Step::Auth, TSmtpCause::ServerReply, "535 5.7.8 no"), 2},
        ExitCase{"LoginDeferred454", Failure(Step::Auth, TSmtpCause::ServerReply, "454 4.7.0 later"), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// One line, program name first: no exception kind, no code address, nothing added to the
// message (a definition's message brings its «PATH:LINE:»).
TEST(FatalError, IsOneLineAfterTheProgramName) {
    // The program name and ": " go before the message, which is kept as it is, and one newline
    // ends the text.
    EXPECT_EQ(tvl::FatalErrorText("tarvelle", "report.def:1: SMTP=: \"127.0.0.1\" has no port"),
              "tarvelle: report.def:1: SMTP=: \"127.0.0.1\" has no port\n");
    EXPECT_EQ(tvl::FatalErrorText("t", "ファイル \"/x\" を開けません"), "t: ファイル \"/x\" を開けません\n");
}

// Only an existing file that is not a folder is taken, unchanged; each other path is warned
// about, naming it and why, and the mail goes without it.
TEST(SendingModeAttachments, TakesOnlyExistingFiles) {
    testutil::ScratchDir dir;
    const std::string file = dir.write("report.pdf", "%PDF");
    std::filesystem::create_directory(dir.path("folder"));
    tvl::TMailData data;
    std::ostringstream warnings;
    // Rejected: a missing file, a folder, a name with an added trailing space and a path under a
    // regular file. The same file given twice is kept twice, in order.
    tvl::AddAttachments(data, {dir.path("missing.pdf"), file, dir.path("folder"), file + " ",
                               file + "/x", file},
                        warnings);
    EXPECT_EQ(data.FAttachFiles, (std::vector<std::string>{file, file}));
    const std::string text = warnings.str();
    EXPECT_NE(text.find("\"" + dir.path("missing.pdf") + "\" が見つからないため"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + dir.path("folder") + "\" はフォルダーのため"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + file + " \" が見つからない"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + file + "/x\" が見つからない"), std::string::npos) << text;
    // One warning line for each of the four rejected paths.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

TEST(Arguments, BlankCountsFullWidthSpaces) {
    // Blank means empty, or only ASCII spaces, tabs and U+3000; full-width spaces around other
    // text do not make it blank.
    for (const char* blank : {"", " ", " \t ", "\u3000", " \u3000 \u3000"})
        EXPECT_TRUE(tvl::IsBlankArgument(blank)) << blank;
    for (const char* text : {"a", "\u3000a\u3000", "./--help", "\u00A5"})  // ¥ has no Windows-31J form
        EXPECT_FALSE(tvl::IsBlankArgument(text)) << text;
}

}  // namespace

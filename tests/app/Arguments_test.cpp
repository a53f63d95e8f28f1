/*
 * Checks ParseCommandLine against a table: each ParseCase row gives an argument list and the
 * fields it must yield, and one test compares them all. The rows pin down several rules. The first
 * non-option argument is the definition, and every later one is an attachment taken literally,
 * options included. "--" ends options. A blank first argument opens the window. Blank attachments
 * are dropped, but paths are not trimmed. Usage errors carry Japanese messages checked by
 * substring.
 */
#include "app/Arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using tvl::TRunMode;

// An aggregate whose fields have defaults, so short rows can be written positionally and later
// rows with designated initializers. Those must follow the declaration order below. Unstated
// fields mean no verbose output, no files, the default time-out, and automatic charset and
// progress.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    TRunMode mode;
    bool verbose = false;
    std::string definition = {};
    std::string attachment = {};  // the files to attach, joined by "|"
    // Compared as a substring of the error. Each usage-error row sets one, often only the part
    // naming the bad argument, such as ": -v".
    std::string errorPart = {};  // a text the usage error must name
    int timeOut = tvl::DefaultTimeOut;
    std::string passwordCommand = {};
    tvl::TCharsetChoice charset = tvl::TCharsetChoice::Auto;
    std::string body = {};
    tvl::TProgressChoice progress = tvl::TProgressChoice::Auto;
    // Lets the test framework print a row by its name in failure output rather than as raw bytes.
    friend void PrintTo(const ParseCase& row, std::ostream* os) { *os << row.name; }
};

// Parameterised fixture; each table row becomes one instance of Parses.
class CommandLine : public testing::TestWithParam<ParseCase> {};

// Joins with "|" to match the attachment field: {"x.csv","y.pdf"} gives "x.csv|y.pdf", and no
// files give "".
std::string Joined(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : "|") + item;
    return joined;
}

TEST_P(CommandLine, Parses) {
    const ParseCase& c = GetParam();
    // The vector holds the arguments after the program name; an empty one gives the window mode.
    const tvl::TCommandLine line = tvl::ParseCommandLine(c.arguments);
    EXPECT_EQ(line.Mode, c.mode);
    EXPECT_EQ(line.Verbose, c.verbose);
    EXPECT_EQ(line.Definition, c.definition);
    // Definition, attachments and body are compared even for usage errors, so the parser must
    // leave them empty then. OptionWithBlankDefinition, for instance, expects an empty definition
    // although U+3000 was given.
    EXPECT_EQ(Joined(line.Attachments), c.attachment);
    EXPECT_EQ(line.Body, c.body);
    // For usage errors the time-out, password command, charset and progress are left unchecked.
    // Rows such as TimeOutZero therefore need not say what the parser kept.
    if (c.mode != TRunMode::UsageError) {
        EXPECT_EQ(line.TimeOut, c.timeOut);
        EXPECT_EQ(line.PasswordCommand, c.passwordCommand);
        EXPECT_EQ(line.Charset, c.charset);
        EXPECT_EQ(line.Progress, c.progress);
    }
    // Streaming the error shows the whole message when the substring is missing. Rows that parse
    // must produce no error text at all.
    if (c.mode == TRunMode::UsageError)
        EXPECT_NE(line.Error.find(c.errorPart), std::string::npos) << line.Error;
    else
        EXPECT_EQ(line.Error, "");
}

// The empty prefix names tests CommandLine.Parses/<row name>, so row names must be unique and made
// of ASCII letters and digits. The table also fixes the time-out: 1 to 3600 in plain digits,
// leading zeros allowed, the last one counting. --timeout, --body and --password-command take the
// next argument even when it looks like an option or is the definition. Conflicting pairs, such as
// --dump with --verbose or --progress, or a keyring mode with --verbose, --body or
// --password-command, are usage errors. --help and --version win over everything else before the
// definition.
INSTANTIATE_TEST_SUITE_P(
    , CommandLine,
    testing::Values(
        ParseCase{"NoArgument", {}, TRunMode::Window},
        ParseCase{"BlankFirstOpensWindowWhateverFollows", {"\u3000 ", "--dump"}, TRunMode::Window},
        // A character without a Windows-31J form is a character like any other.
        ParseCase{"DefinitionNamedOutsideWindows31J", {"\U0001F600.def"}, TRunMode::Send, false,
                  "\U0001F600.def"},
        ParseCase{"DefinitionOnly", {"a.def"}, TRunMode::Send, false, "a.def"},
        ParseCase{"UntrimmedPathsEveryLaterOneAttached", {" a.def", " b.csv ", "c", "d"},
                  TRunMode::Send, false, " a.def", " b.csv |c|d"},
        // An empty variable in a script names no file.
        ParseCase{"BlankAttachmentsLeftOut", {"a.def", "", "b", "\u3000"}, TRunMode::Send, false,
                  "a.def", "b"},
        ParseCase{"AfterTheDefinitionEverythingIsAFile",
                  {"a.def", "-v", "--", "--body", "-", "--help"}, TRunMode::Send, false, "a.def",
                  "-v|--|--body|-|--help"},
        ParseCase{"Dump", {"--dump", "a.def", "b.csv"}, TRunMode::Dump, false, "a.def", "b.csv"},
        ParseCase{"Verbose", {"--verbose", "a.def"}, TRunMode::Send, true, "a.def"},
        ParseCase{"SingleDashIsAnUnknownOption", {"-x", "a.def"}, TRunMode::UsageError, false, "",
                  "", "不明なオプションです: -x"},
        ParseCase{"ShortVerboseIsUnknown", {"-v", "a.def"}, TRunMode::UsageError, false, "", "",
                  ": -v"},
        ParseCase{"LoneDashIsUnknown", {"-"}, TRunMode::UsageError, false, "", "", ": -"},
        ParseCase{"DotSlashDash", {"./-v"}, TRunMode::Send, false, "./-v"},
        ParseCase{"DotSlashDashDash", {"./--help"}, TRunMode::Send, false, "./--help"},
        ParseCase{"DoubleDashEndsOptions", {"--verbose", "--", "-v", "--dump"}, TRunMode::Send,
                  true, "-v", "--dump"},
        ParseCase{"DoubleDashThenHelpIsAFile", {"--", "--help"}, TRunMode::Send, false, "--help"},
        ParseCase{"OptionAfterDefinitionIsTheAttachment", {"a.def", "--dump"}, TRunMode::Send,
                  false, "a.def", "--dump"},
        ParseCase{"ShortHelp", {"-h"}, TRunMode::Help},
        ParseCase{"HelpAfterAnOption", {"--verbose", "--help", "a.def"}, TRunMode::Help},
        ParseCase{"Version", {"--version", "a.def"}, TRunMode::Version},
        ParseCase{"UnknownOption", {"--dupm", "a.def"}, TRunMode::UsageError, false, "", "",
                  "--dupm"},
        ParseCase{"DoubleDashAlone", {"--"}, TRunMode::UsageError, false, "", "", "定義ファイル"},
        ParseCase{"OptionWithoutDefinition", {"--dump"}, TRunMode::UsageError, false, "", "",
                  "定義ファイル"},
        ParseCase{"OptionWithBlankDefinition", {"--verbose", "\u3000"}, TRunMode::UsageError,
                  false, "", "", "定義ファイル"},
        ParseCase{"DumpAndVerbose", {"--verbose", "--dump", "a.def"}, TRunMode::UsageError,
                  false, "", "", "--dump"},
        ParseCase{"TimeOut", {"--timeout", "30", "a.def"}, TRunMode::Send, false, "a.def", "", "", 30},
        ParseCase{"TimeOutBetweenOptions", {"--verbose", "--timeout", "5", "--verbose", "a.def", "b"},
                  TRunMode::Send, true, "a.def", "b", "", 5},
        ParseCase{"TimeOutLowest", {"--timeout", "1", "a.def"}, TRunMode::Send, false, "a.def", "",
                  "", 1},
        ParseCase{"TimeOutHighest", {"--timeout", "3600", "a.def"}, TRunMode::Send, false, "a.def",
                  "", "", 3600},
        ParseCase{"TimeOutLeadingZero", {"--timeout", "0090", "a.def"}, TRunMode::Send, false,
                  "a.def", "", "", 90},
        ParseCase{"TimeOutWithDumpIsIgnoredButRead", {"--timeout", "7", "--dump", "a.def"},
                  TRunMode::Dump, false, "a.def", "", "", 7},
        ParseCase{"TimeOutLastOneCounts", {"--timeout", "7", "--timeout", "8", "a.def"},
                  TRunMode::Send, false, "a.def", "", "", 8},
        ParseCase{"TimeOutZero", {"--timeout", "0", "a.def"}, TRunMode::UsageError, false, "", "",
                  "--timeout の秒数は 1～3600 の整数です: 0"},
        ParseCase{"TimeOutAboveAnHour", {"--timeout", "3601", "a.def"}, TRunMode::UsageError,
                  false, "", "", ": 3601"},
        ParseCase{"TimeOutBeyondInt", {"--timeout", "99999999999", "a.def"}, TRunMode::UsageError,
                  false, "", "", ": 99999999999"},
        ParseCase{"TimeOutNotANumber", {"--timeout", "x", "a.def"}, TRunMode::UsageError, false, "",
                  "", ": x"},
        ParseCase{"TimeOutWithUnit", {"--timeout", "5s", "a.def"}, TRunMode::UsageError, false, "",
                  "", ": 5s"},
        ParseCase{"TimeOutSigned", {"--timeout", "+5", "a.def"}, TRunMode::UsageError, false, "",
                  "", ": +5"},
        ParseCase{"TimeOutNegative", {"--timeout", "-5", "a.def"}, TRunMode::UsageError, false, "",
                  "", ": -5"},
        ParseCase{"TimeOutBlank", {"--timeout", " 5", "a.def"}, TRunMode::UsageError, false, "",
                  "", ":  5"},
        ParseCase{"TimeOutEmpty", {"--timeout", "", "a.def"}, TRunMode::UsageError, false, "", "",
                  "--timeout の秒数"},
        ParseCase{"TimeOutMissingValue", {"--timeout"}, TRunMode::UsageError, false, "", "",
                  "--timeout の後に秒数"},
        ParseCase{"TimeOutTakesTheDefinitionAsItsValue", {"--timeout", "a.def"},
                  TRunMode::UsageError, false, "", "", ": a.def"},
        ParseCase{.name = "CharsetIso2022Jp", .arguments = {"--charset", "ISO-2022-JP", "a.def"},
                  .mode = TRunMode::Send, .definition = "a.def",
                  .charset = tvl::TCharsetChoice::Iso2022Jp},
        ParseCase{.name = "CharsetUtf8WithDump", .arguments = {"--dump", "--charset", "utf-8", "a.def"},
                  .mode = TRunMode::Dump, .definition = "a.def",
                  .charset = tvl::TCharsetChoice::Utf8},
        ParseCase{.name = "CharsetAuto", .arguments = {"--charset", "auto", "a.def"},
                  .mode = TRunMode::Send, .definition = "a.def"},
        ParseCase{.name = "CharsetUnknown", .arguments = {"--charset", "sjis", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--charset は auto、iso-2022-jp、utf-8 のどれかです: sjis"},
        ParseCase{.name = "CharsetMissing", .arguments = {"--charset"},
                  .mode = TRunMode::UsageError, .errorPart = "--charset の後に"},
        ParseCase{.name = "PasswordCommand",
                  .arguments = {"--password-command", "printenv SMTP_PASSWORD", "a.def", "b"},
                  .mode = TRunMode::Send, .definition = "a.def", .attachment = "b",
                  .passwordCommand = "printenv SMTP_PASSWORD"},
        ParseCase{.name = "PasswordCommandWithVerboseAndTimeOut",
                  .arguments = {"--verbose", "--password-command", "--dump", "--timeout", "5", "a.def"},
                  .mode = TRunMode::Send, .verbose = true, .definition = "a.def", .timeOut = 5,
                  .passwordCommand = "--dump"},
        ParseCase{.name = "PasswordCommandWithDump",
                  .arguments = {"--password-command", "cat", "--dump", "a.def"},
                  .mode = TRunMode::Dump, .definition = "a.def", .passwordCommand = "cat"},
        ParseCase{.name = "PasswordCommandMissing", .arguments = {"--password-command"},
                  .mode = TRunMode::UsageError, .errorPart = "--password-command の後にコマンド"},
        ParseCase{.name = "PasswordCommandEmpty", .arguments = {"--password-command", "", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--password-command の後にコマンド"},
        ParseCase{.name = "StorePassword", .arguments = {"--store-password", "a.def", "b"},
                  .mode = TRunMode::StorePassword, .definition = "a.def", .attachment = "b"},
        ParseCase{.name = "ForgetPasswordWithTimeOut",
                  .arguments = {"--timeout", "9", "--forget-password", "a.def"},
                  .mode = TRunMode::ForgetPassword, .definition = "a.def", .timeOut = 9},
        ParseCase{.name = "StorePasswordTwice",
                  .arguments = {"--store-password", "--store-password", "a.def"},
                  .mode = TRunMode::StorePassword, .definition = "a.def"},
        ParseCase{.name = "StoreAndForget",
                  .arguments = {"--store-password", "--forget-password", "a.def"},
                  .mode = TRunMode::UsageError,
                  .errorPart = "--store-password と --forget-password は同時に指定できません"},
        ParseCase{.name = "DumpAndForget", .arguments = {"--dump", "--forget-password", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--dump と --forget-password"},
        ParseCase{.name = "StoreAndVerbose", .arguments = {"--verbose", "--store-password", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--store-password と --verbose"},
        ParseCase{.name = "ForgetWithPasswordCommand",
                  .arguments = {"--forget-password", "--password-command", "cat", "a.def"},
                  .mode = TRunMode::UsageError,
                  .errorPart = "--forget-password と --password-command"},
        ParseCase{.name = "BodyFile", .arguments = {"--body", "body.txt", "a.def", "x.csv", "y.pdf"},
                  .mode = TRunMode::Send, .definition = "a.def", .attachment = "x.csv|y.pdf",
                  .body = "body.txt"},
        ParseCase{.name = "BodyFromStandardInputWithDump",
                  .arguments = {"--dump", "--body", "-", "a.def"},
                  .mode = TRunMode::Dump, .definition = "a.def", .body = "-"},
        ParseCase{.name = "BodyNamedLikeAnOption", .arguments = {"--body", "--dump", "a.def"},
                  .mode = TRunMode::Send, .definition = "a.def", .body = "--dump"},
        ParseCase{.name = "BodyMissing", .arguments = {"--body"},
                  .mode = TRunMode::UsageError, .errorPart = "--body の後に"},
        ParseCase{.name = "BodyEmpty", .arguments = {"--body", "", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--body の後に"},
        ParseCase{.name = "BodyWithKeyringMode",
                  .arguments = {"--store-password", "--body", "b.txt", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--store-password と --body"},
        ParseCase{.name = "Progress", .arguments = {"--progress", "a.def"}, .mode = TRunMode::Send,
                  .definition = "a.def", .progress = tvl::TProgressChoice::On},
        ParseCase{.name = "NoProgressWithVerbose",
                  .arguments = {"--no-progress", "--verbose", "a.def", "b"}, .mode = TRunMode::Send,
                  .verbose = true, .definition = "a.def", .attachment = "b",
                  .progress = tvl::TProgressChoice::Off},
        ParseCase{.name = "ProgressLastOneCounts", .arguments = {"--progress", "--no-progress", "a.def"},
                  .mode = TRunMode::Send, .definition = "a.def",
                  .progress = tvl::TProgressChoice::Off},
        ParseCase{.name = "ProgressLastOneCountsAcrossOptions",
                  .arguments = {"--no-progress", "--timeout", "5", "--progress", "a.def"},
                  .mode = TRunMode::Send, .definition = "a.def", .timeOut = 5,
                  .progress = tvl::TProgressChoice::On},
        ParseCase{.name = "ProgressAfterTheDefinitionIsAFile", .arguments = {"a.def", "--progress"},
                  .mode = TRunMode::Send, .definition = "a.def", .attachment = "--progress"},
        ParseCase{.name = "DumpAndProgress", .arguments = {"--dump", "--progress", "a.def"},
                  .mode = TRunMode::UsageError,
                  .errorPart = "--dump と --progress は同時に指定できません"},
        ParseCase{.name = "StoreAndNoProgress",
                  .arguments = {"--no-progress", "--store-password", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--store-password と --no-progress"},
        // The one that would count is named.
        ParseCase{.name = "ForgetAndBothProgressOptions",
                  .arguments = {"--forget-password", "--no-progress", "--progress", "a.def"},
                  .mode = TRunMode::UsageError, .errorPart = "--forget-password と --progress は"},
        ParseCase{.name = "StoreWithoutDefinition", .arguments = {"--store-password"},
                  .mode = TRunMode::UsageError, .errorPart = "定義ファイル"},
        ParseCase{.name = "StoreWithBlankDefinition", .arguments = {"--store-password", " "},
                  .mode = TRunMode::UsageError, .errorPart = "定義ファイル"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

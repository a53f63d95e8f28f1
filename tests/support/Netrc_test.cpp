/*
 * Runs NetrcPassword over whole netrc texts and compares the returned TSecret's View with the
 * expected password, an empty expectation meaning none was found. The rows fix the parser's rules:
 * tokens split on blanks and line breaks, machine names match in any case but logins exactly, the
 * first matching entry and the first login or password inside it count, default entries are never
 * used, quoted tokens take backslash escapes, macdef bodies are skipped, and a line starting with
 * # is a comment.
 */
#include "support/Netrc.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row: the complete netrc text and the password it must yield for the fixed host and user.
struct NetrcCase {
    const char* name;
    std::string text;
    std::string expected;  // empty: no password
    friend void PrintTo(const NetrcCase& row, std::ostream* os) { *os << row.name; }
};

class Netrc : public testing::TestWithParam<NetrcCase> {};

// Every row asks for user "report@example.jp" on "mail.example.jp".
TEST_P(Netrc, FindsThePasswordOfTheMatchingEntry) {
    // Host and login are fixed, so rows differ only in their text; a password written as "" gives
    // the same empty result as no password at all.
    const klv::TSecret found =
        klv::NetrcPassword(GetParam().text, "mail.example.jp", "report@example.jp");
    EXPECT_EQ(std::string(found.View()), GetParam().expected);
}

// An entry runs until the next machine or default keyword, so a login never joins the next entry's
// password, and default ends the entry before it. Keywords count only where one is expected, so
// after password "machine" is the value. A macdef body runs to a truly empty line, CR allowed; a
// line of blanks does not end it, and without an empty line it takes the rest of the file. An
// unterminated quote stops reading, yet a match found before it is still returned.
INSTANTIATE_TEST_SUITE_P(
    , Netrc,
    testing::Values(
        NetrcCase{"OneLine", "machine mail.example.jp login report@example.jp password pw1\n", "pw1"},
        NetrcCase{"NoFinalNewline", "machine mail.example.jp login report@example.jp password pw1",
                  "pw1"},
        NetrcCase{"TokensOnLinesAndTabs",
                  "machine\n\tmail.example.jp\r\nlogin  report@example.jp\r\n\tpassword\tpw1\r\n",
                  "pw1"},
        NetrcCase{"PasswordBeforeLogin",
                  "machine mail.example.jp password pw1 login report@example.jp", "pw1"},
        NetrcCase{"HostInOtherCase", "machine MAIL.Example.JP login report@example.jp password pw1",
                  "pw1"},
        NetrcCase{"LoginInOtherCaseIsAnotherUser",
                  "machine mail.example.jp login Report@example.jp password pw1", ""},
        NetrcCase{"OtherHost", "machine mail.example.com login report@example.jp password pw1", ""},
        NetrcCase{"HostPrefixOnly", "machine mail.example login report@example.jp password pw1", ""},
        NetrcCase{"NoLogin", "machine mail.example.jp password pw1", ""},
        NetrcCase{"NoPassword", "machine mail.example.jp login report@example.jp\n", ""},
        NetrcCase{"EmptyPasswordIsNone",
                  "machine mail.example.jp login report@example.jp password \"\"", ""},
        NetrcCase{"SecondEntryMatches",
                  "machine mail.example.jp login other password pw0\n"
                  "machine mail.example.jp login report@example.jp password pw2\n",
                  "pw2"},
        NetrcCase{"FirstMatchWins",
                  "machine mail.example.jp login report@example.jp password pw1\n"
                  "machine mail.example.jp login report@example.jp password pw2\n",
                  "pw1"},
        NetrcCase{"FirstPasswordOfAnEntryCounts",
                  "machine mail.example.jp login report@example.jp password pw1 password pw2",
                  "pw1"},
        NetrcCase{"FirstLoginOfAnEntryCounts",
                  "machine mail.example.jp login other login report@example.jp password pw1", ""},
        NetrcCase{"LoginOfTheEntryBeforeDoesNotCarryOver",
                  "machine x login report@example.jp\nmachine mail.example.jp password pw1", ""},
        NetrcCase{"DefaultIsNeverUsed", "default login report@example.jp password pwd\n", ""},
        NetrcCase{"DefaultBeforeTheEntry",
                  "default login report@example.jp password pwd\n"
                  "machine mail.example.jp login report@example.jp password pw1\n",
                  "pw1"},
        NetrcCase{"DefaultEndsTheMachineEntry",
                  "machine mail.example.jp default login report@example.jp password pwd", ""},
        NetrcCase{"AccountIgnored",
                  "machine mail.example.jp account password login report@example.jp password pw1",
                  "pw1"},
        NetrcCase{"QuotedTokens",
                  "machine \"mail.example.jp\" login \"report@example.jp\" password \"a b\\\"c\\\\d\"",
                  "a b\"c\\d"},
        NetrcCase{"QuotedControlEscapes",
                  "machine mail.example.jp login report@example.jp password \"\\n\\r\\t\\x\"",
                  "\n\r\tx"},
        NetrcCase{"QuotedLineBreak",
                  "machine mail.example.jp login report@example.jp password \"a\nb\"", "a\nb"},
        NetrcCase{"QuoteInsideABareToken",
                  "machine mail.example.jp login report@example.jp password a\"b", "a\"b"},
        NetrcCase{"UnterminatedQuoteEndsTheReading",
                  "machine mail.example.jp login report@example.jp password \"pw1", ""},
        NetrcCase{"UnterminatedQuoteAfterTheMatch",
                  "machine mail.example.jp login report@example.jp password pw1 machine \"x", "pw1"},
        NetrcCase{"KeywordAsAValue",
                  "machine mail.example.jp login report@example.jp password machine", "machine"},
        NetrcCase{"ValueMissingAtTheEnd", "machine mail.example.jp login report@example.jp password",
                  ""},
        NetrcCase{"MacroBodySkipped",
                  "macdef init\nmachine mail.example.jp login report@example.jp password pwm\n\n"
                  "machine mail.example.jp login report@example.jp password pw1\n",
                  "pw1"},
        NetrcCase{"MacroBodyEndsAtAnEmptyLineWithCr",
                  "macdef init\r\ncd /\r\n\r\n"
                  "machine mail.example.jp login report@example.jp password pw1\r\n",
                  "pw1"},
        NetrcCase{"MacroBodyRunsToTheEnd",
                  "macdef init\ncd /\nmachine mail.example.jp login report@example.jp password pw1\n",
                  ""},
        NetrcCase{"BlanksOnALineDoNotEndTheMacro",
                  "macdef init\ncd /\n  \nmachine mail.example.jp login report@example.jp password pw1\n",
                  ""},
        NetrcCase{"CommentLine",
                  "# machine mail.example.jp login report@example.jp password pwc\n"
                  "machine mail.example.jp login report@example.jp password pw1\n",
                  "pw1"},
        NetrcCase{"HashInsideALineIsAToken",
                  "machine mail.example.jp login report@example.jp password #pw1\n", "#pw1"},
        NetrcCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

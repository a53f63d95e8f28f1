/*
 * Runs each row of a table of shell commands through tvl::RunPasswordCommand. Rows with a secret
 * expect the first line of standard output, without its line ending. Rows without a secret expect
 * klv::ESecretError, whose message must contain every listed text and never the forbidden one.
 * Every row is also timed, so a command that hangs fails the test instead of stalling it.
 */
#include "app/PasswordCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/Exceptions.h"

namespace {

using namespace std::chrono_literals;

// One row of the table; PrintTo makes gtest show the row's name instead of a byte dump of the
// struct.
struct CommandCase {
    const char* name;
    std::string command;
    std::string secret;                   // empty: the command fails
    std::vector<std::string> errorParts = {};  // texts the failure names
    std::string notInError = {};          // a text the failure must not show
    friend void PrintTo(const CommandCase& row, std::ostream* os) { *os << row.name; }
};

class PasswordCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(PasswordCommand, GivesTheFirstLineOrFails) {
    const CommandCase& c = GetParam();
    // Taken before the call, so the closing time check covers both the success path and the
    // failure path.
    const auto started = std::chrono::steady_clock::now();
    if (!c.secret.empty()) {
        // Success rows get a generous ten seconds; only the failure rows use the short limit that
        // the TimeOut rows name in their message.
        EXPECT_EQ(tvl::RunPasswordCommand(c.command, 10s).View(), c.secret);
        return;
    }
    try {
        // The 500 ms limit must cut off the rows that sleep 30 long before the 4 s bound checked
        // at the end.
        tvl::RunPasswordCommand(c.command, 500ms);
        FAIL() << "no failure";
    } catch (const klv::ESecretError& e) {
        const std::string message = e.what();
        for (const std::string& part : c.errorParts) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        // An empty notInError means nothing is forbidden; without this guard, find("") returns 0
        // and would fail every row.
        if (!c.notInError.empty()) {
            EXPECT_EQ(message.find(c.notInError), std::string::npos) << message;
        }
    }
    // A command that outlives the time-out is killed at it, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

// TimeOutWithOutputGiven uses exec, so the shell itself sleeps after printing a full line; the row
// must still fail and must not leak pw1. NotFound relies on the shell's exit code 127 for a
// command it cannot run. ControlBytesInErrorsEscaped expects the escape byte from standard error
// to appear as the text \x1B and never as the raw byte.
INSTANTIATE_TEST_SUITE_P(
    , PasswordCommand,
    testing::Values(
        CommandCase{"OneLine", "printf 'pw 1\\n'", "pw 1"},
        CommandCase{"NoLineBreak", "printf 'pw1'", "pw1"},
        CommandCase{"CrLf", "printf 'pw1\\r\\n'", "pw1"},
        CommandCase{"FirstOfSeveralLines", "printf 'first\\nsecond\\nthird\\n'", "first"},
        CommandCase{"ErrorsBesideTheOutput", "echo note >&2; printf 'pw1\\n'", "pw1"},
        CommandCase{"FromTheEnvironment", "PW=x1; export PW; printenv PW", "x1"},
        CommandCase{"ExitCode", "echo 'no such entry' >&2; exit 3", "",
                    {"--password-command", "終了コード 3", "no such entry"}},
        CommandCase{"FailureNeverShowsTheOutput", "printf 'hunter2\\n'; echo bad >&2; exit 1", "",
                    {"終了コード 1", "bad"}, "hunter2"},
        CommandCase{"NoOutput", "exit 0", "", {"1 行目が空"}},
        CommandCase{"EmptyFirstLine", "printf '\\nsecond\\n'", "", {"1 行目が空"}, "second"},
        CommandCase{"ControlBytesInErrorsEscaped", "printf 'a\\033[2Jb' >&2; exit 4", "",
                    {"a\\x1B[2Jb"}, "\033"},
        CommandCase{"Killed", "kill -9 $$", "", {"シグナル 9"}},
        CommandCase{"TimeOut", "echo waiting >&2; sleep 30", "", {"500 ミリ秒以内に終わらず", "waiting"}},
        CommandCase{"TimeOutWithOutputGiven", "printf 'pw1\\n'; exec sleep 30", "",
                    {"500 ミリ秒以内に終わらず"}, "pw1"},
        CommandCase{"NotFound", "/nonexistent/helper", "", {"終了コード 127", "/nonexistent/helper"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

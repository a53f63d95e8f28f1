/*
 * Tests the order in which tvl::FindSecret tries places: the password command, then the keyring,
 * then the netrc file, then the terminal. The keyring and the terminal are replaced by lambdas
 * that record what they were asked and answer from fixture strings. A place whose string is empty
 * answers with a reason instead of a secret. When every place fails, the one error joins all the
 * reasons in that order. The last test checks how tvl::SystemPlaces chooses the netrc path from
 * NETRC or HOME.
 */
#include "app/SecretLookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace {

// Places that record what was asked; the keyring and the terminal give `keyring` and
// `terminal` when not empty.
class Lookup : public testing::Test {
protected:
    // A folder of the test's own: tests run in parallel processes.
    void SetUp() override { netrc = dir.path("netrc"); }
    // Binary mode keeps the text byte for byte; each call replaces the whole file.
    void WriteNetrc(const std::string& text) { std::ofstream(netrc, std::ios::binary) << text; }

    // Built fresh for each lookup; the lambdas capture this, so the fixture must outlive the
    // returned places.
    tvl::TSecretPlaces Places() {
        tvl::TSecretPlaces places;
        places.Keyring = [this](const std::string& key) {
            keyringKey = key;
            tvl::TSourceAnswer answer;
            // This Why text is what the failure message lists for the keyring, as
            // NoneHasOneNamesEveryPlace shows.
            if (keyring.empty()) answer.Why = "キーリングにない";
            else answer.Secret = klv::TSecret(keyring);
            return answer;
        };
        places.NetrcPath = netrc;
        places.Terminal = [this](const std::string& prompt) {
            terminalPrompt = prompt;
            tvl::TSourceAnswer answer;
            if (terminal.empty()) answer.Why = "標準入力が端末でない";
            else answer.Secret = klv::TSecret(terminal);
            return answer;
        };
        return places;
    }

    // An empty passwordCommand means the option was not given; the failure message then lists the
    // command as absent.
    tvl::TLoginSecret Find(const std::string& passwordCommand = {}) {
        tvl::TCommandLine command;
        command.PasswordCommand = passwordCommand;
        return tvl::FindSecret(command, "report@example.jp", "mail.example.jp", 587, Places());
    }

    testutil::ScratchDir dir;
    std::string netrc;
    std::string keyring, terminal;
    // "(not asked)" survives only if the lambda is never called, which lets the order tests prove
    // that a later place was skipped.
    std::string keyringKey = "(not asked)", terminalPrompt = "(not asked)";
};

// The only entry in these tests that matches both the host and the login that Find uses.
const char* const Entry = "machine mail.example.jp login report@example.jp password from-netrc\n";

TEST_F(Lookup, TheCommandComesFirst) {
    keyring = "from-keyring";
    WriteNetrc(Entry);
    const tvl::TLoginSecret found = Find("printf 'from-command\\n'");
    EXPECT_EQ(found.Secret.View(), "from-command");
    EXPECT_EQ(found.Source, "--password-command");
    EXPECT_EQ(keyringKey, "(not asked)");
}

// A failing command throws instead of falling through to the keyring.
TEST_F(Lookup, AFailingCommandEndsTheLookup) {
    keyring = "from-keyring";
    EXPECT_THROW(Find("exit 5"), klv::ESecretError);
    EXPECT_EQ(keyringKey, "(not asked)");
}

TEST_F(Lookup, TheKeyringComesBeforeNetrc) {
    keyring = "from-keyring";
    WriteNetrc(Entry);
    const tvl::TLoginSecret found = Find();
    EXPECT_EQ(found.Secret.View(), "from-keyring");
    EXPECT_EQ(found.Source, "the keyring");
    // The keyring key is the login, "@", the host, ":" and the port.
    EXPECT_EQ(keyringKey, "report@example.jp@mail.example.jp:587");
}

TEST_F(Lookup, NetrcComesBeforeTheTerminal) {
    terminal = "from-terminal";
    // An entry for another login on the same machine comes first and must be passed over.
    WriteNetrc("machine mail.example.jp login other password x\n" + std::string(Entry));
    const tvl::TLoginSecret found = Find();
    EXPECT_EQ(found.Secret.View(), "from-netrc");
    EXPECT_EQ(found.Source, netrc);
    EXPECT_EQ(terminalPrompt, "(not asked)");
}

// A netrc default entry would match any machine, yet FindSecret does not use it and asks the
// terminal instead.
TEST_F(Lookup, ADefaultEntryIsNotUsedAndTheTerminalIsAsked) {
    terminal = "from-terminal";
    WriteNetrc("default login report@example.jp password from-default\n");
    const tvl::TLoginSecret found = Find();
    EXPECT_EQ(found.Secret.View(), "from-terminal");
    EXPECT_EQ(found.Source, "the terminal");
    EXPECT_EQ(terminalPrompt, "report@example.jp@mail.example.jp:587 のパスワード: ");
}

TEST_F(Lookup, NoneHasOneNamesEveryPlace) {
    WriteNetrc("default login report@example.jp password from-default\n");
    try {
        Find();
        FAIL() << "no failure";
    } catch (const klv::ESecretError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "パスワードが見つかりません (report@example.jp@mail.example.jp:587): "
                  "--password-command なし、キーリングにない、" + netrc + " に一致する項目なし、"
                  "標準入力が端末でない。");
    }
}

TEST_F(Lookup, AMissingNetrcIsSaid) {
    try {
        Find();
        FAIL() << "no failure";
    } catch (const klv::ESecretError& e) {
        EXPECT_NE(std::string(e.what()).find(netrc + " を読めない"), std::string::npos) << e.what();
    }
}

// Changes the process environment. NETRC is restored only when it was set. HOME is set to its own
// value, or to /root when absent, so the second expectation has a HOME to build on.
TEST(SecretPlaces, NetrcFromTheEnvironment) {
    const char* old = getenv("NETRC");
    const std::string saved = old ? old : "";
    setenv("NETRC", "/tmp/other-netrc", 1);
    EXPECT_EQ(tvl::SystemPlaces().NetrcPath, "/tmp/other-netrc");
    unsetenv("NETRC");
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(tvl::SystemPlaces().NetrcPath, std::string(getenv("HOME")) + "/.netrc");
    if (old) setenv("NETRC", saved.c_str(), 1);
}

}  // namespace

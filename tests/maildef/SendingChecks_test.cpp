/*
 * Loads small definition files written into a scratch directory and checks that the address and
 * attachment checks either pass or throw with the exact text the user sees. Each message is the
 * definition's path followed by ":line: KEY=: " and the item at fault, so the cases fix both which
 * line is reported and how the item is quoted. Address cases run from a parameter table, and the
 * attachment test rewrites and reloads one file three times.
 */
#include "maildef/SendingChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Codec.h"
#include "support/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace {

using testutil::ScratchDir;

// One table row: file is the whole definition text written to disk, and a non-empty message must
// equal e.what() once the path returned by the scratch write is put in front of it.
struct CheckCase {
    const char* name;
    std::string file;
    std::string message;  // after the definition's path; empty: passes
};

// gtest prints a failing parameter through this, so only the row name shows rather than the file
// bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class AddressChecks : public testing::TestWithParam<CheckCase> {};

// LoadDefinition has to run first because CheckAddresses works on what was loaded; a failing row
// must throw EConvertError, since a normal return reaches ADD_FAILURE and any other exception type
// fails the test.
TEST_P(AddressChecks, NameFileLineAndItem) {
    ScratchDir dir;
    const std::string path = dir.write("report.def", GetParam().file);
    tvl::TMailData data;
    data.LoadDefinition(path);
    if (GetParam().message.empty()) {
        EXPECT_NO_THROW(tvl::CheckAddresses(data));
        return;
    }
    try {
        tvl::CheckAddresses(data);
        ADD_FAILURE() << "passed";
    } catch (const klv::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), path + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , AddressChecks,
    testing::Values(
        CheckCase{"AllGood",
                  "SMTP=h:25\r\nTO=\"佐藤 花子\"<hanako@example.jp>,root@localhost\r\nCC=<ops@intranet>\r\n"
                  "BCC=u@[192.0.2.1]\r\nFROM=taro@example.jp\r\n",
                  ""},
        CheckCase{"NoSenderIsNotAnAddressError", "TO=a@x.jp\r\n", ""},
        CheckCase{"CommaSplitName", "SMTP=h:25\r\nTO=Sato, Hanako<hanako@example.jp>\r\n",
                  ":2: TO=: \"Sato\" is not a mail address"},
        CheckCase{"Semicolon", "TO=hanako@example.jp;suzuki@example.jp\r\n",
                  ":1: TO=: \"hanako@example.jp;suzuki@example.jp\" is not a mail address "
                  "(separate addresses with \",\")"},
        CheckCase{"AnglesWithoutDomain", "TO=<hanako>\r\n", ":1: TO=: \"hanako\" is not a mail address"},
        CheckCase{"LastToLineNamed", "TO=x\r\nCC=a@x.jp\r\nTO=<b@x.jp>,y\r\n",
                  ":3: TO=: \"y\" is not a mail address"},
        CheckCase{"CcAfterGoodTo", "TO=a@x.jp\r\nCC=運用<ops>\r\n", ":2: CC=: \"ops\" is not a mail address"},
        CheckCase{"Bcc", "TO=a@x.jp\r\nBCC=監査 <audit@x.jp>, y@\r\n", ":2: BCC=: \"y@\" is not a mail address"},
        CheckCase{"FromName", "TO=a@x.jp\r\nFROM=Taro\r\n", ":2: FROM=: \"Taro\" is not a mail address"},
        CheckCase{"NameWithoutAddress", "TO=\"佐藤\"<>\r\n", ":1: TO=: \"佐藤\" has no address"},
        CheckCase{"Windows31JShownAsUtf8", "TO=" + klv::Windows31JFromUtf8("佐藤") + "\r\n",
                  ":1: TO=: \"佐藤\" is not a mail address"},
        CheckCase{"ControlBytesEscaped", "TO=a\x7F@x\r\n",
                  ":1: TO=: \"a\\x7F@x\" is not a mail address"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second ATTACH= line names each bad target in turn, while the first line's a.csv exists and
// so must never be the line reported.
TEST(AttachChecks, MissingFileAndFolderNamedWithTheirLines) {
    ScratchDir dir;
    dir.write("a.csv", "a");
    std::filesystem::create_directory(dir.path("folder"));
    const std::string path = dir.write("r.def", "ATTACH=a.csv\r\nATTACH=folder\r\n");
    tvl::TMailData data;
    data.LoadDefinition(path);
    // Returns the EFOpenError text, or "passed" when CheckAttachLines returns normally; any other
    // exception type escapes and fails the test.
    auto message = [&data]() -> std::string {
        try {
            tvl::CheckAttachLines(data);
        } catch (const klv::EFOpenError& e) {
            return e.what();
        }
        return "passed";
    };
    // A directory is reported with the item as written plus, in parentheses, the path it was
    // resolved to, here the folder inside the scratch directory.
    EXPECT_EQ(message(), path + ":2: ATTACH=: \"folder\" is a directory (" + dir.path("folder") + ")");
    dir.write("r.def", "ATTACH=a.csv\r\nATTACH=" + dir.path("gone.pdf") + "\r\n");
    data.LoadDefinition(path);
    // An absolute path that does not exist is reported as "does not exist", with no path in
    // parentheses.
    EXPECT_EQ(message(), path + ":2: ATTACH=: \"" + dir.path("gone.pdf") + "\" does not exist");
    dir.write("r.def", "ATTACH=a.csv\r\n");
    // Reset before the last load so the result depends only on the third file, whose single
    // existing attachment must pass.
    data = {};
    data.LoadDefinition(path);
    EXPECT_EQ(message(), "passed");
}

}  // namespace

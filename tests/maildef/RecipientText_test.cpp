#include "maildef/RecipientText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maildef/MailData.h"
#include "support/Codec.h"
#include "support/StringList.h"
#include "support/TextLines.h"
#include "tests/support/ScratchDir.h"

namespace {

using Entries = std::vector<std::string>;

// How the first format read a TO=/CC= value: every comma-text item one entry, "<" turned into
// "=", ">" dropped.
Entries FirstFormatEntries(std::string_view value) {
    Entries entries;
    for (const std::string& item : klv::SplitCommaText(value)) {
        std::string entry;
        for (char c : item) {
            if (c == '<') entry += '=';
            else if (c != '>') entry += c;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every TO= and CC= line of files the program wrote, and of the values it writes, reads as
// the first format read it.
struct WrittenFile {
    const char* name;
    std::string bytes;
};

void PrintTo(const WrittenFile& c, std::ostream* os) { *os << c.name; }

class ProgramWrittenFiles : public testing::TestWithParam<WrittenFile> {};

TEST_P(ProgramWrittenFiles, ReadAsBefore) {
    int lists = 0;
    klv::ForEachLine(GetParam().bytes, [&](std::string_view line) {
        for (std::string_view key : {"TO=", "CC=", "BCC="}) {
            if (!line.starts_with(key)) continue;
            const std::string_view value = line.substr(key.size());
            EXPECT_EQ(tvl::RecipientEntries(value), FirstFormatEntries(value)) << line;
            ++lists;
        }
    });
    EXPECT_GT(lists, 0);
}

std::string W(const std::string& utf8) { return klv::Windows31JFromUtf8(utf8); }

INSTANTIATE_TEST_SUITE_P(
    , ProgramWrittenFiles,
    testing::Values(
        WrittenFile{"WindowFixture", ReadFile(TEST_DATA_DIR "/saved-by-window.def")},
        WrittenFile{"Sample", ReadFile(TARVELLE_SOURCE_DIR "/examples/sample.def")},
        // The TO= and CC= lines of the window's tests.
        WrittenFile{"WindowTestsWindows31J",
                    W("TO=Taro<a@example.jp>,\"山田 太郎<b@example.jp>\",<c@example.jp>\r\n"
                      "CC=運用チーム<ops@example.jp>\r\n")},
        WrittenFile{"WindowTestsUtf8",
                    "TO=\"山田 太郎<a@example.jp>\",é😀<b@example.jp>\r\nCC=한국<c@example.jp>\r\n"},
        WrittenFile{"WindowTestsNecAndIbm",
                    "TO=\xED\x40<a@example.jp>,\"\xFA\x5C \x81\x40<b@example.jp>\"\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever names SaveDefinition writes (blanks, quotes, commas, tabs, full-width spaces),
// the entries read back are the ones saved, as they always were.
TEST(SavedRecipients, ReadBackUnchanged) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "a@example.jp"},          {"Taro", "b@example.jp"},
        {"Taro Yamada", "c@x.jp"},     {" lead and trail ", "d@x.jp"},
        {"with \"quote\"", "e@x.jp"},  {"with, comma", "f@x.jp"},
        {"tab\there", "g@x.jp"},       {W("山田　太郎"), "h@x.jp"},
        {W("表 能"), "i@x.jp"},        {"a;b", "j@x.jp"},
        {"", "k l@x.jp"},
    };
    testutil::ScratchDir dir;
    tvl::TMailData saved;
    for (const auto& [name, address] : rows) {
        saved.AddTo(name, address);
        saved.AddCc(name, address);
        saved.AddBcc(name, address);
    }
    saved.SaveDefinition(dir.path("m.def"));
    tvl::TMailData loaded;
    loaded.LoadDefinition(dir.path("m.def"));
    ASSERT_EQ(loaded.ToCount(), rows.size());
    ASSERT_EQ(loaded.BccCount(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(loaded.ToName(i), saved.ToName(i)) << i;
        EXPECT_EQ(loaded.ToAddress(i), saved.ToAddress(i)) << i;
        EXPECT_EQ(loaded.CcName(i), saved.CcName(i)) << i;
        EXPECT_EQ(loaded.BccAddress(i), saved.BccAddress(i)) << i;
    }
    // And the way the first format read them.
    klv::ForEachLine(dir.read("m.def"), [](std::string_view line) {
        if (line.starts_with("TO=")) {
            EXPECT_EQ(tvl::RecipientEntries(line.substr(3)), FirstFormatEntries(line.substr(3)));
        }
    });
}

}  // namespace

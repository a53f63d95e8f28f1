#include "mail/HeaderFold.h"

#include <gtest/gtest.h>

namespace {

std::string Words(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += i == 0 ? "word" : " word";
    return text;
}

struct FoldCase {
    const char* name;
    std::string text;
    std::string folded;
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class HeaderFold : public testing::TestWithParam<FoldCase> {};

TEST_P(HeaderFold, FoldsAsTransmitted) {
    EXPECT_EQ(ruzo::FoldHeaderText(GetParam().text), GetParam().folded);
}

const std::string k78 = "Subject: " + std::string(69, 'a');
const std::string kWord = "=?UTF-8?B?" + std::string(60, 'Q') + "?=";

INSTANTIATE_TEST_SUITE_P(
    , HeaderFold,
    testing::Values(
        FoldCase{"Empty", "", ""},
        FoldCase{"SeventyEightKept", k78 + "\r\n", k78 + "\r\n"},
        FoldCase{"LineBreaksUnifiedTrailingDropped", "A: 1\nB: 2\rC: 3\r\n\r\n\n",
                 "A: 1\r\nB: 2\r\nC: 3\r\n"},
        // The space stays, starting the continuation: unfolding gives the text back.
        FoldCase{"FoldGoesBeforeTheSpace",
                 "Subject: " + std::string(30, 'a') + " " + std::string(40, 'b'),
                 "Subject: " + std::string(30, 'a') + "\r\n " + std::string(40, 'b') + "\r\n"},
        // The rightmost places before column 78 are inside the quoted display name.
        FoldCase{"RightmostOutsideQuotes",
                 "To: taro@example.jp, hanako@example.jp, \"Yamada Taro, Suzuki Hanako, Sato "
                 "Jiro Ichiro\" <group@example.jp>",
                 "To: taro@example.jp, hanako@example.jp,\r\n"
                 " \"Yamada Taro, Suzuki Hanako, Sato Jiro Ichiro\" <group@example.jp>\r\n"},
        // An escaped quote does not end the quoted string.
        FoldCase{"EscapedQuoteKeepsQuoting",
                 "To: " + std::string(20, 'x') + " \"a\\\" " + std::string(80, 'b') + "\" <c@d>",
                 "To: " + std::string(20, 'x') + "\r\n \"a\\\" " + std::string(80, 'b') +
                     "\"\r\n <c@d>\r\n"},
        // Apostrophes are no quotes: "Don't" does not stop folding.
        FoldCase{"ApostropheIsNoQuote",
                 "Subject: Don't " + std::string(50, 'x') + " " + std::string(20, 'w'),
                 "Subject: Don't " + std::string(50, 'x') + "\r\n " + std::string(20, 'w') +
                     "\r\n"},
        // Encoded words in a quoted parameter value may go on lines of their own.
        FoldCase{"BetweenWordsInsideQuotes",
                 "Content-Type: text/csv; name=\"" + kWord + " " + kWord + "\"",
                 "Content-Type: text/csv;\r\n name=\"" + kWord + "\r\n " + kWord + "\"\r\n"},
        FoldCase{"RemainderFoldedAgain", "Subject: " + Words(33),
                 "Subject: " + Words(14) + "\r\n " + Words(15) + "\r\n " + Words(4) + "\r\n"},
        // No place up to column 78: the first one after it, so no line grows past its run.
        FoldCase{"LongRunBrokenAfterIt",
                 "Subject: " + std::string(100, 'a') + " b c",
                 "Subject: " + std::string(100, 'a') + "\r\n b c\r\n"},
        FoldCase{"LongRunThenMore",
                 "Subject: " + std::string(100, 'a') + " " + std::string(70, 'b'),
                 "Subject: " + std::string(100, 'a') + "\r\n " + std::string(70, 'b') + "\r\n"},
        // The space after the field name is no place to break.
        FoldCase{"LongWordAfterNameWhole", "Subject: " + std::string(90, 'A'),
                 "Subject: " + std::string(90, 'A') + "\r\n"},
        FoldCase{"OnlyLongLinesTouched",
                 "From: a\r\nSubject: " + std::string(30, 'a') + " " + std::string(40, 'b') +
                     "\r\nTo: b",
                 "From: a\r\nSubject: " + std::string(30, 'a') + "\r\n " +
                     std::string(40, 'b') + "\r\nTo: b\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of every length from encoded words: no line over 78, and unfolding gives the text.
TEST(HeaderFoldWidth, EncodedWordsFitAndUnfoldToTheText) {
    for (int n = 1; n <= 30; ++n) {
        std::string text = "Subject:";
        for (int i = 0; i < n; ++i) text += " =?UTF-8?B?" + std::string(5 + i * 7 % 56, 'Q') + "?=";
        const std::string folded = ruzo::FoldHeaderText(text);
        std::string unfolded;
        for (std::size_t start = 0; start < folded.size();) {
            const std::size_t end = folded.find("\r\n", start);
            ASSERT_LE(end - start, ruzo::kFoldWidth) << folded;
            unfolded += folded.substr(start, end - start);
            start = end + 2;
        }
        EXPECT_EQ(unfolded, text);
    }
}

}  // namespace

/*
 * Checks the blank-trimming helpers and LeftPad. LeftPad runs through a table whose cases print
 * and name themselves by their name field.
 */
#include "mail/MimeText.h"

#include <gtest/gtest.h>


namespace {

using ruzo::LeftPad;
using ruzo::TrimBlanks;
using ruzo::TrimLeadingBlanks;

TEST(TrimBlanks, SpacesOnly) {
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    // Only spaces are removed; a tab, CR or LF at either end stays.
    EXPECT_EQ(TrimBlanks(" \ta\r\n "), "\ta\r\n");
    EXPECT_EQ(TrimBlanks("    "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimLeadingBlanks("  a  "), "a  ");
    EXPECT_EQ(TrimLeadingBlanks("   "), "");
}

struct PadCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string fill;
    std::string out;
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class LeftPadTable : public testing::TestWithParam<PadCase> {};
TEST_P(LeftPadTable, PadsOrCuts) {
    const PadCase& c = GetParam();
    EXPECT_EQ(LeftPad(c.text, c.width, c.fill), c.out);
}
// In WholeFillCopies three characters are missing, yet the fill goes in twice whole, so the result
// "abab7" is longer than the width 4.
INSTANTIATE_TEST_SUITE_P(
    , LeftPadTable,
    testing::Values(PadCase{"LeadingSpaceDropped", " 5", 2, "0", "05"},
                    PadCase{"LongerCutToLastChars", "12345", 2, "0", "45"},
                    PadCase{"ExactWidthKept", "ab", 2, "0", "ab"},
                    PadCase{"WholeFillCopies", "7", 4, "ab", "abab7"},
                    PadCase{"BlankTextAllFill", "  ", 3, "0", "000"},
                    PadCase{"ZeroWidth", "9", 0, "0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks that ForEachLine calls its callback once per line, ending lines at CR LF, a lone CR or a
 * lone LF; a line end at the very end of the text adds no empty line, and a NUL byte is kept as
 * ordinary text.
 */
#include "support/TextLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct LinesCase {
    const char* name;
    std::string text;
    Lines lines;
    friend void PrintTo(const LinesCase& row, std::ostream* os) { *os << row.name; }
};

class ForEachLineTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ForEachLineTest, SplitsAtCrLfCrOrLf) {
    Lines lines;
    // Each view is copied into a std::string so that it can be compared with the expected rows.
    klv::ForEachLine(GetParam().text, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, GetParam().lines);
}

// In CrBeforeCrLf the first CR ends an empty line, the CR LF ends a second one and "x" is the
// third; in LfCrIsTwoEnds an LF followed by a CR is two line ends, not one pair.
INSTANTIATE_TEST_SUITE_P(
    , ForEachLineTest,
    testing::Values(LinesCase{"Empty", "", {}},
                    LinesCase{"NoLineEnd", "ab", {"ab"}},
                    LinesCase{"LastLineWithoutEnd", "ab\r\ncd", {"ab", "cd"}},
                    LinesCase{"EndAtTheEndAddsNoLine", "ab\r\n", {"ab"}},
                    LinesCase{"LoneCrAndLoneLf", "a\rb\nc\r\n\r\n", {"a", "b", "c", ""}},
                    LinesCase{"CrBeforeCrLf", "\r\r\nx", {"", "", "x"}},
                    LinesCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                    LinesCase{"NulIsText", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Tests FullTrim and IsBlank on Windows-31J and UTF-8 text, and tests the quoting done by
 * QuotedText. In the FullTrim rows, blanks, tabs, other control bytes, NUL and the full-width
 * space of the given encoding are cut from both ends, and inner spaces stay. Each row also expects
 * IsBlank to be true exactly when the trimmed text is empty. QuotedText rows cover doubled inner
 * quotes, the optional separator, trimming and empty input.
 */
#include "support/TextRoutines.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const std::string FW = "\x81\x40";  // full-width space
const std::string UFW = "\xE3\x80\x80";  // the same in UTF-8

struct TrimCase {
    const char* name;
    std::string text;
    std::string trimmed;
    // Defaults to Windows-31J, so the first table leaves the field out and only the UTF-8 rows set
    // it.
    klv::TTextEncoding encoding = klv::TTextEncoding::Windows31J;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class FullTrimTable : public testing::TestWithParam<TrimCase> {};

TEST_P(FullTrimTable, TrimsBlanksAndFullWidthSpaces) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(klv::FullTrim(c.text, c.encoding), c.trimmed);
    // IsBlank is checked against the same rows, so the two functions must agree on what counts as
    // a space.
    EXPECT_EQ(klv::IsBlank(c.text, c.encoding), c.trimmed.empty());
}

// The last rows step through characters rather than scanning bytes: a single-byte half-width
// character or a complete double-byte one must not be read as the first byte of a full-width
// space.
INSTANTIATE_TEST_SUITE_P(
    , FullTrimTable,
    testing::Values(
        TrimCase{"Empty", "", ""},
        TrimCase{"BlanksAndTabs", " \t  ", ""},
        TrimCase{"ControlBytesAndNul", std::string("\0\x01 a\x1F\0", 6), "a"},
        TrimCase{"OneFullWidthSpace", FW, ""},
        TrimCase{"BlanksAndFullWidthMixed", " " + FW + "\t" + FW + FW + " ", ""},
        TrimCase{"LetterBetweenFullWidth", FW + "a" + FW, "a"},
        TrimCase{"InnerSpacesKept", FW + " a" + FW + " b\t" + FW, "a" + FW + " b"},
        TrimCase{"AfterDoubleByteCharacter", "\x8A\xBF" + FW + " ", "\x8A\xBF"},
        // 0x82 0x81 is one character; the 0x40 after it is "@", not half of a space.
        TrimCase{"PairStraddlingTwoCharacters", "\x82\x81\x40 ", "\x82\x81\x40"},
        TrimCase{"HalfWidthKatakanaBeforeSpace", "\xB1" + FW, "\xB1"}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr auto Utf8 = klv::TTextEncoding::Utf8;

// The same rules under UTF-8, where the full-width space is three bytes; the two Windows-31J space
// bytes are ordinary text here and stay in the result.
INSTANTIATE_TEST_SUITE_P(
    Utf8, FullTrimTable,
    testing::Values(
        TrimCase{"OneFullWidthSpace", UFW, "", Utf8},
        TrimCase{"BlanksAndFullWidthMixed", " " + UFW + "\t" + UFW + UFW + " ", "", Utf8},
        TrimCase{"InnerSpacesKept", UFW + "山田" + UFW + "太郎 " + UFW, "山田" + UFW + "太郎", Utf8},
        TrimCase{"AfterHiragana", "\tあ" + UFW, "あ", Utf8},
        TrimCase{"OutsideWindows31J", UFW + "é😀𠮷한" + UFW + " ", "é😀𠮷한", Utf8},
        // ā is 0xC4 0x81; with "@" after it the bytes 0x81 0x40 are no space in UTF-8.
        TrimCase{"WindowsSpaceBytesStraddlingCharacters", "ā@ ", "ā@", Utf8},
        TrimCase{"WindowsSpaceIsNoSpace", FW, FW, Utf8}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
    const char* name;
    std::string text;
    bool addSeparator;
    bool doTrim;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuotedTextTable : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedTextTable, Quotes) {
    const auto& c = GetParam();
    EXPECT_EQ(klv::QuotedText(c.text, c.addSeparator, c.doTrim), c.quoted);
}

// Trimming here cuts only single-byte blanks and tabs: unlike FullTrim, a leading full-width space
// stays inside the quotes. The separator adds ", " after the closing quote, and an inner quote is
// doubled.
INSTANTIATE_TEST_SUITE_P(
    , QuotedTextTable,
    testing::Values(
        QuoteCase{"Name", "Taro", false, true, "\"Taro\""},
        QuoteCase{"InnerQuoteDoubled", "Taro \"T\"", false, true, "\"Taro \"\"T\"\"\""},
        QuoteCase{"Separator", "Taro", true, true, "\"Taro\", "},
        QuoteCase{"Trimmed", " \tTaro  ", false, true, "\"Taro\""},
        QuoteCase{"Untrimmed", " Taro ", false, false, "\" Taro \""},
        QuoteCase{"FullWidthSpaceIsNotTrimmed", FW + "Taro", false, true, "\"" + FW + "Taro\""},
        QuoteCase{"Empty", "", false, true, "\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

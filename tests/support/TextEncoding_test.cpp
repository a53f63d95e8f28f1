/*
 * Checks with table-driven cases that DetectEncoding chooses Windows-31J or UTF-8 for a byte
 * string, reports whether a UTF-8 byte order mark leads it, and gives the line, column and value
 * of the first byte that fits no reading. Each DetectCase row holds the input bytes and the whole
 * expected TDetectedEncoding, and the parameterized test compares the result field by field. A
 * last test checks that Utf8From converts Windows-31J bytes and passes UTF-8 through unchanged.
 */
#include "support/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using klv::TTextEncoding;

constexpr auto W31J = TTextEncoding::Windows31J;
constexpr auto Utf8 = TTextEncoding::Utf8;
// The three bytes of the UTF-8 byte order mark, put in front of the rows that test the mark.
const std::string Bom = "\xEF\xBB\xBF";

struct DetectCase {
    const char* name;
    std::string bytes;
    klv::TDetectedEncoding detected;
    // Lets gtest print a row by its name rather than dumping its raw bytes in failure messages.
    friend void PrintTo(const DetectCase& row, std::ostream* os) { *os << row.name; }
};

class DetectTable : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, TellsEncodingMarkAndFirstInvalidByte) {
    const klv::TDetectedEncoding got = klv::DetectEncoding(GetParam().bytes);
    const klv::TDetectedEncoding& want = GetParam().detected;
    EXPECT_EQ(got.Encoding, want.Encoding);
    EXPECT_EQ(got.ByteOrderMark, want.ByteOrderMark);
    // ASSERT rather than EXPECT, so that got.Invalid is never dereferenced below when it is empty.
    ASSERT_EQ(got.Invalid.has_value(), want.Invalid.has_value());
    if (want.Invalid) {
        EXPECT_EQ(got.Invalid->Line, want.Invalid->Line);
        EXPECT_EQ(got.Invalid->Column, want.Invalid->Column);
        EXPECT_EQ(got.Invalid->Byte, want.Invalid->Byte);
    }
}

// Empty text and plain ASCII are expected to come out as Windows-31J, so that encoding is the
// result whenever nothing points to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Valid, DetectTable,
    testing::Values(
        DetectCase{"Empty", "", {W31J, false, {}}},
        DetectCase{"AsciiAloneIsWindows31J", "SMTP=h:25\r\nSUBJECT=a\r\n", {W31J, false, {}}},
        DetectCase{"Windows31JKanji", "SUBJECT=\x8E\x52\x93\x63\r\n", {W31J, false, {}}},
        DetectCase{"Windows31JNecAndIbmExtensions", "\x87\x40\xED\x40\xFA\x5C\x87\x9A", {W31J, false, {}}},
        DetectCase{"Utf8Kanji", "SUBJECT=山田\n", {Utf8, false, {}}},
        DetectCase{"Utf8OutsideWindows31J", "é😀𠮷한", {Utf8, false, {}}},
        DetectCase{"Utf8ByteOrderMark", Bom + "SUBJECT=a\r\n", {Utf8, true, {}}},
        DetectCase{"ByteOrderMarkAlone", Bom, {Utf8, true, {}}},
        // Half-width katakana ﾅｶ in Windows-31J are also the UTF-8 of U+0176: UTF-8 wins.
        DetectCase{"HalfWidthKatakanaPairReadsAsUtf8", "\xC5\xB6", {Utf8, false, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Neither, DetectTable,
    testing::Values(
        DetectCase{"LeadByteBeforeBlank", "SMTP=h:25\r\nSUBJECT=\x81\x20\r\n", {W31J, false, {{2, 9, 0x81}}}},
        DetectCase{"ByteNoWindows31JCharacter", "\x8E\x52\n\x80", {W31J, false, {{2, 1, 0x80}}}},
        DetectCase{"UnassignedDoubleByteCode", "ab\x85\x40", {W31J, false, {{1, 3, 0x85}}}},
        DetectCase{"LeadByteCutOffAtTheEnd", "\x8E\x52\x8E", {W31J, false, {{1, 3, 0x8E}}}},
        // Lines end at CR LF, a lone CR or a lone LF, as the reader counts them.
        DetectCase{"EveryLineEndCounts", "a\rb\r\n\rc\x80", {W31J, false, {{4, 2, 0x80}}}},
        // UTF-8 reads further than Windows-31J (which stops at 0x98 0x80): the UTF-8 place.
        DetectCase{"Utf8ReadsFurther", "😀\nx\xC0\x80", {Utf8, false, {{2, 2, 0xC0}}}},
        DetectCase{"SurrogateInUtf8", "😀\n\xED\xA0\x80", {Utf8, false, {{2, 1, 0xED}}}},
        // After a byte order mark the text is UTF-8 or nothing; the mark counts in the column.
        DetectCase{"AfterByteOrderMark", Bom + "ab\xFF", {Utf8, true, {{1, 6, 0xFF}}}},
        DetectCase{"Windows31JAfterByteOrderMark", Bom + "a\r\n\x82\xA0", {Utf8, true, {{2, 1, 0x82}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8From, ConvertsWindows31JAndKeepsUtf8) {
    EXPECT_EQ(klv::Utf8From(W31J, "\x8E\x52\x93\x63"), "山田");
    EXPECT_EQ(klv::Utf8From(Utf8, "山田"), "山田");
}

}  // namespace

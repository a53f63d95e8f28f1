/*
 * Tests the encoding of header text into encoded words and the decoding of them. EncodeHeaderWords
 * splits text into space-separated words with the first inside a given room and the rest within
 * kMaxWordLength, keeping whole characters of the charset. EncodeUnstructured leaves plain ASCII
 * as it is. DecodeHeaderWords reads B, Q and U words among plain text. Exact examples fix the
 * output, split cases check each word on its own, and random fragments and round trips check that
 * decoding stays within its input and restores encoded text.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <algorithm>

#include "mail/Encoders.h"
#include "support/Exceptions.h"

namespace {

using ruzo::DecodeHeaderWords;
using ruzo::EncodeHeaderWords;
using ruzo::EncodeUnstructured;

struct WordCase {
    const char* name;
    std::string in;
    std::string out;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// The split cases expect every ISO-2022-JP word's bytes to begin with J and end with A.
const std::string J = "\x1B$B";
const std::string A = "\x1B(B";
const std::string kAaUtf8 = "\xE3\x81\x82";        // あ
const std::string kSmileUtf8 = "\xF0\x9F\x98\x80";  // a four-byte character
const std::string kAaJis = "\x24\x22";              // あ in JIS X 0208

// Splits at each single space. An empty input still gives one empty item, because the loop runs
// while start is at most the size.
std::vector<std::string> Split(const std::string& words) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= words.size();) {
        std::size_t end = std::min(words.find(' ', start), words.size());
        items.push_back(words.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

struct ExactCase {
    const char* name;
    std::string text;
    std::string charset;
    std::size_t firstRoom;
    std::string words;
};
void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class HeaderWordsExact : public testing::TestWithParam<ExactCase> {};
TEST_P(HeaderWordsExact, Encodes) {
    EXPECT_EQ(EncodeHeaderWords(GetParam().text, GetParam().charset, GetParam().firstRoom),
              GetParam().words);
}
INSTANTIATE_TEST_SUITE_P(
    , HeaderWordsExact,
    testing::Values(
        ExactCase{"Empty", "", "UTF-8", 75, ""},
        ExactCase{"Utf8", kAaUtf8, "UTF-8", 75, "=?UTF-8?B?44GC?="},
        ExactCase{"Iso2022JpEndsInAscii", J + kAaJis + A, "ISO-2022-JP", 75,
                  "=?ISO-2022-JP?B?GyRCJCIbKEI=?="},
        ExactCase{"AsciiIsEncodedToo", "a b", "UTF-8", 75, "=?UTF-8?B?YSBi?="},
        // No prefix of whole characters fits unpadded in 20 characters: the first goes Q.
        ExactCase{"QWordWherePaddingCannotBeAvoided", kSmileUtf8 + kSmileUtf8, "UTF-8", 20,
                  "=?UTF-8?Q?=F0=9F=98=80?= =?UTF-8?B?8J+YgA==?="},
        // Ill-formed ISO-2022-JP (a byte above 0x7F) goes byte by byte, unchanged.
        ExactCase{"IllFormedIso2022JpByBytes", "\x82\xA0", "ISO-2022-JP", 75,
                  "=?ISO-2022-JP?B?gqA=?="}),
    kCaseName);

struct SplitCase {
    const char* name;
    std::string text;
    std::string charset;
    std::size_t firstRoom;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// Drops the "ESC ( B ESC $ B" that joining self-contained words leaves between them.
std::string Joined(std::string text) {
    // A then J is 6 bytes, and both are removed together, so the joined words read as one unbroken
    // run between a single J and A.
    for (std::size_t at; (at = text.find(A + J)) != std::string::npos;) text.erase(at, 6);
    return text;
}

class HeaderWordsSplit : public testing::TestWithParam<SplitCase> {};
TEST_P(HeaderWordsSplit, WordsFitAndDecodeOnTheirOwn) {
    const SplitCase& c = GetParam();
    const std::vector<std::string> words = Split(EncodeHeaderWords(c.text, c.charset, c.firstRoom));
    ASSERT_GT(words.size(), 1u);
    std::string all;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The first word must fit firstRoom, so a smaller room forces an earlier split, as the
        // ShortFirstWord rows require.
        EXPECT_LE(word.size(), i == 0 ? c.firstRoom : ruzo::kMaxWordLength) << word;
        const std::string bytes = DecodeHeaderWords(word);
        if (c.charset == "UTF-8") {
            // Whole characters: the word neither starts nor ends inside a sequence.
            EXPECT_NE(static_cast<unsigned char>(bytes.front()) & 0xC0, 0x80) << word;
            // Each UTF-8 text repeats one character of 3 bytes, or 4 when it begins with 0xF0, so
            // every word holds a whole count of them.
            EXPECT_EQ(bytes.size() % (c.text.front() == '\xF0' ? 4 : 3), 0u) << word;
        } else {
            EXPECT_TRUE(bytes.starts_with(J) && bytes.ends_with(A)) << word;
            // After the 6 bytes of the two escapes an even count must remain, so no two-byte
            // character is cut in half.
            EXPECT_EQ((bytes.size() - 6) % 2, 0u) << word;
        }
        // A word that another follows has no padding.
        if (i + 1 < words.size()) EXPECT_EQ(word.find("=?="), std::string::npos) << word;
        all += bytes;
    }
    EXPECT_EQ(Joined(all), c.text);
}
INSTANTIATE_TEST_SUITE_P(
    , HeaderWordsSplit,
    testing::Values(SplitCase{"Utf8ThreeByte", Repeat(kAaUtf8, 80), "UTF-8", 75},
                    SplitCase{"Utf8FourByte", Repeat(kSmileUtf8, 40), "UTF-8", 75},
                    SplitCase{"Utf8ShortFirstWord", Repeat(kAaUtf8, 30), "UTF-8", 40},
                    SplitCase{"Iso2022Jp", J + Repeat(kAaJis, 100) + A, "ISO-2022-JP", 75},
                    SplitCase{"Iso2022JpShortFirstWord", J + Repeat(kAaJis, 40) + A,
                              "ISO-2022-JP", 69}),
    kCaseName);

class Unstructured : public testing::TestWithParam<WordCase> {};
TEST_P(Unstructured, PlainAsciiStaysPlain) {
    EXPECT_EQ(EncodeUnstructured(GetParam().in, "UTF-8"), GetParam().out);
}
// Non-ASCII, control characters and text that looks like an encoded word are encoded whole. Plain
// ASCII with brackets and a slash passes unchanged. A 901-character run comes out just as
// EncodeHeaderWords gives it.
INSTANTIATE_TEST_SUITE_P(
    , Unstructured,
    testing::Values(WordCase{"Ascii", "Weekly report (1/2)", "Weekly report (1/2)"},
                    WordCase{"NonAscii", kAaUtf8, "=?UTF-8?B?44GC?="},
                    WordCase{"ControlCharacter", "a\tb", "=?UTF-8?B?YQli?="},
                    WordCase{"LooksLikeAWord", "=?x?Q?A?=", "=?UTF-8?B?PT94P1E/QT89?="},
                    WordCase{"LongRun", std::string(901, 'a'),
                             EncodeHeaderWords(std::string(901, 'a'), "UTF-8")}),
    kCaseName);

class HeaderWordDecode : public testing::TestWithParam<WordCase> {};
TEST_P(HeaderWordDecode, Decodes) { EXPECT_EQ(DecodeHeaderWords(GetParam().in), GetParam().out); }
// In Q, "_" reads as a space and "=" plus two hex digits as one byte. The kind letter is read
// without case, and an unknown letter is read as Q. A B word stops at a zero byte while Q keeps
// it, and text lacking an end mark is left as written.
INSTANTIATE_TEST_SUITE_P(
    Examples, HeaderWordDecode,
    testing::Values(
        WordCase{"QWithUnderscore", "=?x?Q?a_b=3Dc?=", "a b=c"},
        WordCase{"BWord", "=?x?B?YWJj?=", "abc"},
        WordCase{"LowerCaseKindAndPassedOverEnd", "=?x?q?=41?=", "A"},
        WordCase{"LowerCaseB", "=?x?b?YWJj?=", "abc"},
        WordCase{"SeveralWordsAndText", "Re: =?x?Q?=41?= and =?x?Q?=42?=", "Re: A and B"},
        // Blanks only separate two words; next to other text they stay.
        WordCase{"SpaceBetweenWordsDropped", "=?x?Q?A?= \r\n =?x?Q?B?=", "AB"},
        WordCase{"SpaceBesideTextKept", "=?x?Q?A?= b =?x?Q?C?=", "A b C"},
        WordCase{"WordInsideText", "ab=?x?Q?c?=de", "abcde"},
        WordCase{"OnlyTrimmed", "  plain  text ", "plain  text"},
        WordCase{"UnknownKindReadAsQ", "=?x?X?=41?=", "A"},
        // Without a kind letter the first two characters are still skipped.
        WordCase{"NoKindReadAsQ", "=?x?=41?=", "1"},
        WordCase{"UWord", "=?x?U?#86)C?=", "abc"},
        WordCase{"ULyingCount", "=?x?U?M86)C?=", "abc"},
        WordCase{"BCutAtZeroByte", "=?x?B?YQBi?=", "a"},
        WordCase{"QKeepsZeroByte", "=?x?Q?a=00b?=", std::string("a\0b", 3)},
        WordCase{"NoEndMarkStops", "=?x?Q?=41?= then =?x?Q?abc", "A then =?x?Q?abc"},
        WordCase{"NoCharsetEndStops", "a =?xyz", "a =?xyz"},
        // Decoded text is final: a name that spells an encoded word arrives as written.
        WordCase{"DecodedWordNotReadAgain", "=?x?Q?=3D=3Fx=3FQ=3FA=3F=3D?=", "=?x?Q?A?="},
        WordCase{"DecodedEqualsDoesNotOpenWord", "=?x?Q?a=3D?=?x?Q?B?=", "a=?x?Q?B?="}),
    kCaseName);

// A U word's leading count does not cut the result, as "#" and "M" both give three bytes above. A
// character outside the uu alphabet raises klv::Exception with this message.
TEST(HeaderWordDecode, UWordOutsideAlphabetRaises) {
    try {
        DecodeHeaderWords("=?x?U?#a?=");
        FAIL() << "no exception";
    } catch (const klv::Exception& e) {
        EXPECT_STREQ(e.what(), "UUCODE message format error");
    }
}

// Fragments of words in any order: decoding stays inside the text (the sanitizer build checks
// the reads) and never yields more than it was given, as every decoded word is shorter than
// its encoded form.
TEST(HeaderWordDecode, AnyFragmentsDecodeSafely) {
    const std::vector<std::string> pieces = {"=?", "?=", "?", "=", "x", "Q?", "b?", "U?", "M",
                                             "=41", "YQ==", " ", "_", "\r\n", "86)C"};
    std::mt19937 random(9);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Each round joins 0 to 15 random pieces, so words open, close and break off at any point.
        for (std::size_t n = random() % 16; n > 0; --n) text += pieces[random() % pieces.size()];
        try {
            // Only klv::Exception is caught, so any other exception still fails the test.
            ASSERT_LE(DecodeHeaderWords(text).size(), text.size()) << testing::PrintToString(text);
        } catch (const klv::Exception&) {
            // A U word with a character outside the uu alphabet.
        }
    }
}

TEST(HeaderWordRoundTrip, EncodedTextComesBackWhole) {
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 1 to 200. Bytes outside the printable half range from 1 to 255, leaving
        // out zero, at which a B word stops.
        std::string text(1 + random() % 200, '\0');
        // Half printable ASCII, so "?", "=", "_" and spaces sit among the encoded bytes.
        for (char& c : text)
            c = static_cast<char>(random() % 2 ? 0x20 + random() % 0x5F : 1 + random() % 255);
        // Each text goes through all three charsets, including the unknown "x", and must come back
        // byte for byte.
        for (const char* charset : {"UTF-8", "ISO-2022-JP", "x"})
            ASSERT_EQ(DecodeHeaderWords(EncodeHeaderWords(text, charset)), text)
                << charset << " " << testing::PrintToString(text);
    }
}

}  // namespace

/*
 * Tests the streaming base64 encoder and the chunk decoder with fixed examples, splitting of input
 * into pieces, the predicted encoded size and random round trips. Encode pushes the bytes through
 * Step in pieces, then Flush, and checks the length against EncodedSize. DecodeLines reads the
 * result back line by line as a part's decoder does. Step writes only whole lines of 76 characters
 * and CR LF and holds the rest until Flush.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "mail/Encoders.h"
#include "mail/MimeText.h"
#include "support/TextLines.h"

namespace {

using ruzo::DecodeBase64Chunk;
using ruzo::TBase64Encoder;

// The bytes fed in pieces of at most `piece` bytes, then flushed.
std::string Encode(std::string_view bytes, std::size_t piece = std::string_view::npos) {
    TBase64Encoder encoder;
    std::string text;
    // With piece left at npos the whole input goes in one Step; otherwise at most piece bytes go
    // in per call, and the last piece may be shorter.
    for (std::size_t at = 0; at < bytes.size(); at += piece) encoder.Step(bytes.substr(at, piece), text);
    encoder.Flush(text);
    EXPECT_EQ(text.size(), TBase64Encoder::EncodedSize(bytes.size()));
    return text;
}

// Body lines as a part's decoder reads them: each line without its line end, trimmed of spaces.
std::string DecodeLines(std::string_view text) {
    std::string bytes;
    klv::ForEachLine(text, [&](std::string_view line) {
        // Each line decodes on its own, and an incomplete group is dropped, so the encoder's lines
        // must hold whole groups.
        DecodeBase64Chunk(ruzo::TrimBlanks(line), bytes);
    });
    return bytes;
}

struct CodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }
const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// This is the expected line for 57 bytes of 'a': 19 groups of 4 characters make 76, and CR LF
// brings it to 78.
const std::string kLineOfA = [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "YWFh";
    return s + "\r\n";
}();

class Base64Encode : public testing::TestWithParam<CodeCase> {};
TEST_P(Base64Encode, WritesCrLfLines) { EXPECT_EQ(Encode(GetParam().bytes), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(
    Examples, Base64Encode,
    testing::Values(CodeCase{"Empty", "", ""},
                    CodeCase{"OneByte", "\xFF", "/w==\r\n"},
                    CodeCase{"TwoBytes", "fo", "Zm8=\r\n"},
                    CodeCase{"ThreeBytes", "abc", "YWJj\r\n"},
                    CodeCase{"SixBytes", "foobar", "Zm9vYmFy\r\n"},
                    CodeCase{"FullLineNoEmptyLast", std::string(57, 'a'), kLineOfA},
                    CodeCase{"FullLinePlusOne", std::string(58, 'a'), kLineOfA + "YQ==\r\n"},
                    CodeCase{"TwoFullLines", std::string(114, 'a'), kLineOfA + kLineOfA}),
    kCaseName);

// A file is fed a block at a time: the lines must not depend on where the blocks end.
TEST(Base64Encode, PiecesOfAnySizeGiveTheSameLines) {
    std::mt19937 random(4);
    std::string bytes(1000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string whole = Encode(bytes);
    // Piece sizes sit around one line of input (57) and two (114), so pieces end before, on and
    // after line boundaries.
    for (std::size_t piece : {1u, 2u, 3u, 56u, 57u, 58u, 113u, 114u, 115u, 999u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        EXPECT_EQ(Encode(bytes, piece), whole);
        // 171 bytes are exactly three lines of 57, so their text must be the first 3 × 78
        // characters of the whole, wherever the pieces end.
        EXPECT_EQ(Encode(std::string_view(bytes).substr(0, 171), piece), whole.substr(0, 3 * 78));
    }
}

// Step writes whole lines only; the rest waits for more bytes or for Flush, which leaves the
// encoder empty for the next text.
TEST(Base64Encode, StepHoldsAnUnfinishedLineUntilFlush) {
    TBase64Encoder encoder;
    std::string text;
    // 56 bytes are one short of a line, so nothing is written yet. The next 3 bytes complete it
    // and leave 2 held, which Flush writes as one padded group.
    encoder.Step(std::string(56, 'a'), text);
    EXPECT_EQ(text, "");
    encoder.Step("aab", text);
    EXPECT_EQ(text, kLineOfA);
    encoder.Flush(text);
    EXPECT_EQ(text, kLineOfA + "YWI=\r\n");
    // A second Flush on the emptied encoder adds nothing, and "fo" then comes out on a line of its
    // own.
    encoder.Flush(text);
    encoder.Step("fo", text);
    encoder.Flush(text);
    EXPECT_EQ(text, kLineOfA + "YWI=\r\nZm8=\r\n");
}

TEST(Base64Encode, EncodedSizeCountsEveryLineEnd) {
    for (std::uint64_t n = 0; n <= 200; ++n)
        EXPECT_EQ(TBase64Encoder::EncodedSize(n), Encode(std::string(n, 'x')).size()) << n;
    // 1 GiB: 18837575 whole lines of 78, then 49 bytes in 68 characters and CR LF.
    EXPECT_EQ(TBase64Encoder::EncodedSize(std::uint64_t{1} << 30), 18837575u * 78 + 70);
}

class Base64Decode : public testing::TestWithParam<CodeCase> {};
TEST_P(Base64Decode, AppendsWholeGroups) {
    std::string out = "pre";
    const std::size_t written = DecodeBase64Chunk(GetParam().text, out);
    EXPECT_EQ(out, "pre" + GetParam().bytes);
    EXPECT_EQ(written, GetParam().bytes.size());
}
// Characters outside the alphabet still count toward groups. "-_-_" gives three zero bytes, a
// leading group that starts with a pad yields nothing while the next still decodes, and the CR LF
// after a group is two characters, too few for a group.
INSTANTIATE_TEST_SUITE_P(
    Examples, Base64Decode,
    testing::Values(CodeCase{"Empty", "", ""},
                    CodeCase{"Group", "abc", "YWJj"},
                    CodeCase{"TwoPads", "a", "YQ=="},
                    CodeCase{"OnePad", "ab", "YWI="},
                    CodeCase{"CrLfIsAnIncompleteGroup", "abc", "YWJj\r\n"},
                    CodeCase{"IncompleteGroupDropped", "abc", "YWJjZA"},
                    CodeCase{"PadFirstYieldsNothing", "abc", "=AAAYWJj"},
                    CodeCase{"PaddedGroupsMidText", "aab", "YQ==YWI="},
                    CodeCase{"UrlSafeLettersAreNotAlphabet", std::string("\0\0\0", 3), "-_-_"}),
    kCaseName);

TEST(Base64Decode, AnyBytesStayInsideTheGroups) {
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, '\0');
        for (char& c : text) c = static_cast<char>(random());
        std::string out;
        const std::size_t written = DecodeBase64Chunk(text, out);
        // Each whole group of 4 characters gives at most 3 bytes and a trailing partial group
        // gives none, so 39 characters allow at most 27 bytes.
        ASSERT_LE(written, text.size() / 4 * 3);
        ASSERT_EQ(out.size(), written);
    }
}

TEST(Base64RoundTrip, LinesDecodeToTheSameBytes) {
    std::mt19937 random(1);
    // 2280 is 40 lines of 57, so sizes just below, on and above it test the last line, as 56 to 58
    // do for the first.
    for (std::size_t size : {1u, 2u, 56u, 57u, 58u, 2279u, 2280u, 2281u, 100000u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string text = Encode(bytes);
        ASSERT_EQ(DecodeLines(text), bytes) << "size " << size;
        // Every line but the last holds 76 characters; all end in CR LF.
        ASSERT_TRUE(text.ends_with("\r\n")) << "size " << size;
        std::vector<std::size_t> lengths;
        klv::ForEachLine(text, [&](std::string_view line) { lengths.push_back(line.size()); });
        // The line lengths plus two per line must add up to the text size, so every line end is
        // two characters.
        ASSERT_EQ(text.size(), std::accumulate(lengths.begin(), lengths.end(), 2 * lengths.size()))
            << "size " << size << ": a line end other than CR LF";
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) ASSERT_EQ(lengths[i], 76u) << "size " << size;
        ASSERT_LE(lengths.back(), 76u);
    }
}

TEST(Base64Decode, LongUnbrokenLine) {
    std::mt19937 random(2);
    // 3 << 18 is 786432 bytes, a multiple of 3, so there is no padding. Without line ends the text
    // is one line of 1048576 characters.
    std::string bytes(3 << 18, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string text = Encode(bytes);
    std::erase(text, '\r');
    std::erase(text, '\n');
    std::string out;
    EXPECT_EQ(DecodeBase64Chunk(text, out), bytes.size());
    EXPECT_EQ(out, bytes);
}

}  // namespace

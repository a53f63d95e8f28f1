/*
 * Checks that TDotStuffer turns message data into SMTP wire bytes. A dot that starts a line is
 * doubled, data not ending in CRLF gets one, and the end-of-data line closes the text. The Stuff
 * helper drives the stuffer as the sender does, filling size-bounded chunks from a list of pieces.
 * Each row's expected wire text must come out the same whatever the chunk size or the cut between
 * pieces, so nothing Put keeps about line starts or a pending CR may be lost between calls.
 */
#include "mail/smtp/DotStuffing.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using ruzo::TDotStuffer;

struct StuffCase {
    const char* name;
    friend void PrintTo(const StuffCase& row, std::ostream* os) { *os << row.name; }
    std::vector<std::string> pieces;
    std::string wire;  // end-of-data line included
};

// Sends the pieces as the conversation does: chunks of at most `limit` wire bytes, the end
// line added to the last one.
std::string Stuff(const std::vector<std::string>& pieces, std::size_t limit) {
    TDotStuffer stuffer;
    std::string wire, chunk;
    std::size_t piece = 0, offset = 0;
    while (true) {
        chunk.clear();
        // Put returns how many input bytes it took, which can be fewer than offered once the chunk
        // reaches the limit, so offset keeps the untaken rest for the next chunk.
        while (piece < pieces.size() && chunk.size() < limit) {
            offset += stuffer.Put(std::string_view(pieces[piece]).substr(offset), chunk, limit);
            // An empty piece is left after one Put call, since offset 0 already equals its size,
            // as the EmptyPieceBetween row checks.
            if (offset == pieces[piece].size()) {
                ++piece;
                offset = 0;
            }
        }
        EXPECT_LE(chunk.size(), limit);
        if (piece == pieces.size()) {
            wire += chunk;
            // The end-of-data text is added after the size check, so it is not held to the limit;
            // with no pieces, as in NoData, the wire is this text alone.
            wire += stuffer.EndOfData();
            return wire;
        }
        wire += chunk;
    }
}

class Transparency : public testing::TestWithParam<StuffCase> {};

TEST_P(Transparency, SameWireBytesForEveryChunkSize) {
    const StuffCase& c = GetParam();
    // A limit of 1 gives one wire byte per chunk, so every doubled dot and CRLF is split across
    // chunks, while 1 << 20 holds each row's data in a single chunk.
    for (std::size_t limit : {1, 2, 3, 5, 8, 1 << 20}) {
        SCOPED_TRACE("chunk limit " + std::to_string(limit));
        EXPECT_EQ(Stuff(c.pieces, limit), c.wire);
    }
}

// Any cut of the data into two pieces gives the same bytes, so the header block and the
// body may meet anywhere.
TEST_P(Transparency, SameWireBytesForEveryCutIntoTwoPieces) {
    std::string all;
    for (const std::string& p : GetParam().pieces) all += p;
    // cut runs up to all.size() inclusive, so an empty first or last piece is tried too; for data
    // "a\r\n" that is four cuts.
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<std::string> two{all.substr(0, cut), all.substr(cut)};
        EXPECT_EQ(Stuff(two, 4), GetParam().wire);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DataPieces, Transparency,
    testing::Values(
        StuffCase{"LoneDotLine", {"a\r\n.\r\nb\r\n"}, "a\r\n..\r\nb\r\n.\r\n"},
        StuffCase{"TwoDotLinesInARow", {"a\r\n.\r\n.\r\nb\r\n"}, "a\r\n..\r\n..\r\nb\r\n.\r\n"},
        StuffCase{"DotBeforeText", {"a\r\n.hidden\r\n"}, "a\r\n..hidden\r\n.\r\n"},
        StuffCase{"FirstLineStartsWithDot", {".x\r\nb\r\n"}, "..x\r\nb\r\n.\r\n"},
        StuffCase{"DotsOnly", {".."}, "...\r\n.\r\n"},
        StuffCase{"DotInsideLineUntouched", {"a.b\r\n"}, "a.b\r\n.\r\n"},
        StuffCase{"EndsWithCrLf", {"a\r\n"}, "a\r\n.\r\n"},
        StuffCase{"EndsWithoutCrLf", {"a\r\nb"}, "a\r\nb\r\n.\r\n"},
        StuffCase{"EndsWithLoneCr", {"a\r"}, "a\r\r\n.\r\n"},
        StuffCase{"BareLfThenDot", {"a\n.b\r\n"}, "a\n..b\r\n.\r\n"},
        StuffCase{"EndsWithBareLf", {"a\n"}, "a\n\r\n.\r\n"},
        StuffCase{"HeaderThenBodyWithDot", {"To: x\r\n\r\n", ".body\r\n"},
                  "To: x\r\n\r\n..body\r\n.\r\n"},
        StuffCase{"CrLfAcrossPieces", {"a\r", "\n"}, "a\r\n.\r\n"},
        StuffCase{"EmptyPieceBetween", {"a\r\n", "", ".b"}, "a\r\n..b\r\n.\r\n"},
        StuffCase{"NoData", {}, ".\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

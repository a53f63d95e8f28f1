/*
 * Tests for the SMTP reply reader and for judging a reply by its step. TReplyReader takes bytes in
 * pieces through Feed and reports Incomplete, Complete or Broken; once Complete, Reply holds the
 * lines without their line ends, and ExtraBytes counts the bytes that followed the reply.
 * ReplyReading feeds each case three ways (as given, joined, and byte by byte) and expects the
 * same state and lines each time. ReplyExtraBytes checks that counting and its reset by Clear, and
 * ReplyJudgement checks IsSuccess against the code each step expects and the way the wait ended.
 */
#include "mail/smtp/SmtpReply.h"

#include "mail/smtp/SmtpFailure.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using ruzo::TReplyReader;
using ruzo::TReplyState;
using Lines = std::vector<std::string>;

struct ReplyCase {
    const char* name;
    friend void PrintTo(const ReplyCase& row, std::ostream* os) { *os << row.name; }
    std::vector<std::string> pieces;
    TReplyState state;
    // Empty whenever the state is not Complete, since no reply is kept then.
    Lines lines;  // when complete: the reply as kept, final line last
};

std::string Joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
}

// Continuation lines of `total` bytes in all.
std::string ContinuationBytes(std::size_t total) {
    std::string lines;
    while (lines.size() + 8 <= total) lines += "250-abc\n";
    lines.append(total - lines.size(), 'x');
    return lines;
}

// The lines of ContinuationBytes(8 * count), then `last`.
Lines ContinuationLines(std::size_t count, std::string last) {
    Lines lines(count, "250-abc");
    lines.push_back(std::move(last));
    return lines;
}

class ReplyReading : public testing::TestWithParam<ReplyCase> {
protected:
    void Expect(const TReplyReader& reader) const {
        const ReplyCase& c = GetParam();
        EXPECT_EQ(reader.State(), c.state);
        EXPECT_EQ(reader.Reply().Lines, c.lines);
    }
};

// However the network cuts the bytes, the reader comes to the same result.
TEST_P(ReplyReading, SameResultForEveryCut) {
    const ReplyCase& c = GetParam();
    {
        SCOPED_TRACE("pieces as given");
        TReplyReader reader;
        // Fed as the case splits them, which covers cuts inside a line and inside the line end.
        for (const std::string& p : c.pieces) reader.Feed(p);
        Expect(reader);
    }
    {
        SCOPED_TRACE("one piece");
        TReplyReader reader;
        reader.Feed(Joined(c.pieces));
        Expect(reader);
    }
    {
        SCOPED_TRACE("byte by byte");
        TReplyReader reader;
        // The finest cut: every line end arrives split, CR alone before LF.
        for (char b : Joined(c.pieces)) reader.Feed(std::string(1, b));
        Expect(reader);
    }
}

// Three rows show the rules for a final line. A line without a three-digit code followed by '-' is
// final ("hello there", "25-x"), and "000-a" continues because any three digits count. The limit
// rows work out as follows: (MaxReplyBytes - 8) continuation bytes plus the 8-byte "250 end\n"
// fill exactly MaxReplyBytes and complete, while starting from MaxReplyBytes - 7 goes one byte
// over and is Broken.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ReplyReading,
    testing::Values(
        ReplyCase{"OneLine", {"220 ready\r\n"}, TReplyState::Complete, {"220 ready"}},
        ReplyCase{"MultiLineInOnePiece", {"250-a\r\n250-b\r\n250 c\r\n"}, TReplyState::Complete,
                  {"250-a", "250-b", "250 c"}},
        ReplyCase{"MultiLineLineByLine", {"220-a\r\n", "220 b\r\n"}, TReplyState::Complete,
                  {"220-a", "220 b"}},
        ReplyCase{"SplitMidLine", {"250 o", "k\r\n"}, TReplyState::Complete, {"250 ok"}},
        ReplyCase{"SplitInsideLineEnd", {"250 ok\r", "\n"}, TReplyState::Complete, {"250 ok"}},
        ReplyCase{"LfOnly", {"250-a\n", "250 b\n"}, TReplyState::Complete, {"250-a", "250 b"}},
        ReplyCase{"GarbageLineEndsReply", {"hello there\r\n"}, TReplyState::Complete,
                  {"hello there"}},
        ReplyCase{"CodeOnly", {"250\r\n"}, TReplyState::Complete, {"250"}},
        ReplyCase{"EmptyContinuation", {"250-\r\n", "250 x\r\n"}, TReplyState::Complete,
                  {"250-", "250 x"}},
        ReplyCase{"ShortCodeWithDashIsFinal", {"25-x\r\n"}, TReplyState::Complete, {"25-x"}},
        ReplyCase{"ZeroCodeContinues", {"000-a\r\n", "000 b\r\n"}, TReplyState::Complete,
                  {"000-a", "000 b"}},
        ReplyCase{"BytesAfterFinalLineDropped", {"250 ok\r\n354 go\r\n"},
                  TReplyState::Complete, {"250 ok"}},
        ReplyCase{"OnlyContinuation", {"250-a\r\n250-b\r\n"}, TReplyState::Incomplete, {}},
        ReplyCase{"NoLineEnd", {"250 ok"}, TReplyState::Incomplete, {}},
        ReplyCase{"FinalLineEndsAtLimit",
                  {ContinuationBytes(TReplyReader::MaxReplyBytes - 8), "250 end\n"},
                  TReplyState::Complete,
                  ContinuationLines((TReplyReader::MaxReplyBytes - 8) / 8, "250 end")},
        ReplyCase{"FinalLineEndsPastLimit",
                  {ContinuationBytes(TReplyReader::MaxReplyBytes - 7), "250 end\n"},
                  TReplyState::Broken, {}},
        ReplyCase{"EndlessContinuation", {ContinuationBytes(TReplyReader::MaxReplyBytes + 1)},
                  TReplyState::Broken, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyReader, ClearStartsAFreshReply) {
    TReplyReader reader;
    reader.Feed("354 go\r\n");
    reader.Clear();
    // Feed returns the new state; Incomplete here shows that the 354 reply was dropped by Clear
    // and not kept as a finished reply.
    EXPECT_EQ(reader.Feed("250-a\r\n"), TReplyState::Incomplete);
    EXPECT_EQ(reader.Feed("250 b\r\n"), TReplyState::Complete);
    EXPECT_EQ(reader.Reply().Code(), 250);
    EXPECT_EQ(reader.Reply().Lines, (Lines{"250-a", "250 b"}));
}

struct ExtraCase {
    const char* name;
    friend void PrintTo(const ExtraCase& row, std::ostream* os) { *os << row.name; }
    std::vector<std::string> pieces;
    std::size_t extra;  // bytes that are no part of the reply
};

class ReplyExtraBytes : public testing::TestWithParam<ExtraCase> {};

// A peer that talks ahead of its turn (RFC 3207 5: text injected before the TLS handshake)
// must be seen: what follows a complete reply is counted, in the same piece and in later ones.
TEST_P(ReplyExtraBytes, CountsWhatFollowsTheReply) {
    const ExtraCase& c = GetParam();
    TReplyReader reader;
    for (const std::string& p : c.pieces) reader.Feed(p);
    // For example, "InTheSamePiece" counts the 7 bytes of "250 x\r\n", and a lone 'X' with no line
    // end still counts as 1.
    EXPECT_EQ(reader.ExtraBytes(), c.extra);
    EXPECT_EQ(reader.State(), TReplyState::Complete);
    reader.Clear();
    // Clear resets the count together with the reply.
    EXPECT_EQ(reader.ExtraBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Extra, ReplyExtraBytes,
    testing::Values(ExtraCase{"None", {"220 go\r\n"}, 0},
                    ExtraCase{"NoneAfterAMultiLineReply", {"250-a\r\n", "250 b\r\n"}, 0},
                    ExtraCase{"InTheSamePiece", {"220 go\r\n250 x\r\n"}, 7},
                    ExtraCase{"InALaterPiece", {"220 go\r\n", "250", " x\r\n"}, 7},
                    ExtraCase{"OneByteWithoutLineEnd", {"220 go\nX"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line of a multi-line reply is there for the caller, cut at its own line end only.
TEST(ReplyReader, ReplyHasEveryLineWithoutItsLineEnd) {
    TReplyReader reader;
    // Only the final line end is cut, so "\r\r\n" leaves one '\r' in the line, and a lone LF ends
    // "250-second".
    reader.Feed("250-first\r\n250-second\n250-\r\n250-extra cr\r\r\n250 last\r\n");
    const ruzo::TSmtpReply reply = reader.Reply();
    EXPECT_EQ(reply.Lines, (Lines{"250-first", "250-second", "250-", "250-extra cr\r", "250 last"}));
    EXPECT_EQ(reply.LastLine(), "250 last");
    EXPECT_EQ(reply.Code(), 250);
    // A reply with no lines reads as code 0.
    EXPECT_EQ(ruzo::TSmtpReply{}.Code(), 0);
}

struct JudgeCase {
    const char* name;
    friend void PrintTo(const JudgeCase& row, std::ostream* os) { *os << row.name; }
    ruzo::TSmtpStep step;
    ruzo::TWaitEnd end;
    const char* lastLine;
    bool success;
};

class ReplyJudgement : public testing::TestWithParam<JudgeCase> {};

TEST_P(ReplyJudgement, ComparesTheStepsCodeExactly) {
    ruzo::TWaitOutcome outcome;
    outcome.End = GetParam().end;
    // The first line carries 250 whatever the row, yet Greeting220 succeeds, so the code is taken
    // from the last line only.
    outcome.Reply.Lines = {"250-first line", GetParam().lastLine};
    EXPECT_EQ(ruzo::IsSuccess(GetParam().step, outcome), GetParam().success);
}

namespace Step = ruzo::SmtpStep;
using ruzo::TWaitEnd;
// A success needs exactly the step's code: 251 fails RCPT even though it is a 2xx, and DATA needs
// 354 rather than 250. A reply also counts only when the wait ended with Reply, so EarlyReply and
// TimeOut fail even with the right code.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReplyJudgement,
    testing::Values(JudgeCase{"Greeting220", Step::Greeting, TWaitEnd::Reply, "220 ready", true},
                    JudgeCase{"Greeting554", Step::Greeting, TWaitEnd::Reply, "554 go away", false},
                    JudgeCase{"Greeting250", Step::Greeting, TWaitEnd::Reply, "250 ok", false},
                    JudgeCase{"Helo250", Step::Helo, TWaitEnd::Reply, "250 hello", true},
                    JudgeCase{"MailFrom250", Step::MailFrom, TWaitEnd::Reply, "250 ok", true},
                    JudgeCase{"Rcpt250", Step::RcptTo, TWaitEnd::Reply, "250 ok", true},
                    JudgeCase{"Rcpt251IsFailure", Step::RcptTo, TWaitEnd::Reply, "251 forwarded", false},
                    JudgeCase{"Data354", Step::Data, TWaitEnd::Reply, "354 go", true},
                    JudgeCase{"Data250", Step::Data, TWaitEnd::Reply, "250 ok", false},
                    JudgeCase{"EndOfData250", Step::EndOfData, TWaitEnd::Reply, "250 queued", true},
                    JudgeCase{"CodeOnly", Step::Helo, TWaitEnd::Reply, "250", true},
                    JudgeCase{"ShortLine", Step::Helo, TWaitEnd::Reply, "25", false},
                    JudgeCase{"NoStep", ruzo::TSmtpStep{}, TWaitEnd::Reply, "250 ok", false},
                    // Code 0, as every line without a code reads.
                    JudgeCase{"NoStepGarbageLine", ruzo::TSmtpStep{}, TWaitEnd::Reply, "hello", false},
                    // RFC 5321 4.1.1.4: an answer before the end of our data answers none of it.
                    JudgeCase{"EarlyEndOfData250", Step::EndOfData, TWaitEnd::EarlyReply,
                              "250 queued", false},
                    // A reply that came after the wait had ended some other way.
                    JudgeCase{"Helo250AfterTimeOut", Step::Helo, TWaitEnd::TimeOut, "250 hello",
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks tvl::ProgressText, the one-line transfer status, against worked sizes, rates and
 * remaining times. It then drives tvl::TProgressLine with scripted events and other lines on a
 * chosen clock and compares the bytes written to the stream. The expected stream is rebuilt from
 * ProgressText itself, so the second suite tests only when the line is drawn, throttled and
 * cleared, not its wording. A drawn line is a carriage return, the text and an
 * erase-to-end-of-line sequence; a clear is the return and the erase alone.
 */
#include "app/ProgressLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Binary units, matching the KiB, MiB, GiB and TiB labels in the expected texts.
constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;
constexpr std::int64_t TiB = 1024 * GiB;

struct TextCase {
    const char* name;
    std::int64_t total;
    std::int64_t current;
    int elapsedMs;
    const char* text;
    friend void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }
};

class ProgressText : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressText, ShowsSizesPercentRateAndTimeLeft) {
    const TextCase& c = GetParam();
    EXPECT_EQ(tvl::ProgressText(c.total, c.current, milliseconds(c.elapsedMs)), c.text);
}

// First row, traced: 12897485 / 1048576 is 12.30 MiB sent of 64 MiB, and 19.2% shows as 19%. Sent
// over 1.5 s, that is 8.2 MiB/s. The 54211379 bytes left take 6.30 s, shown as 0:07. HoursAndGiB:
// 10000000 bytes over 60 s is 162.8 KiB/s, and the 1063741824 bytes left take 6382.4 s, rounded up
// to 6383 s or 1:46:23. BeyondTheTotal takes its rate from the clamped 2 KiB: 2048 bytes over 2 s
// is 1.0 KiB/s.
INSTANTIATE_TEST_SUITE_P(
    , ProgressText,
    testing::Values(
        // 8.2 MiB/s leaves 51.7 MiB for 6.3 s: rounded up.
        TextCase{"MiB", 64 * MiB, 12897485, 1500,
                 "送信中 12.3 MiB / 64.0 MiB  19%  8.2 MiB/s  残り 0:07"},
        TextCase{"BelowOneKiBInBytes", 1000, 500, 1000, "送信中 500 B / 1000 B  50%  500 B/s  残り 0:01"},
        // 1,048,575 bytes are 1023.999 KiB: 1.0 MiB, never «1024.0 KiB».
        TextCase{"RoundingReachesTheNextUnit", 1048575, 1024, 1000,
                 "送信中 1.0 KiB / 1.0 MiB  0%  1.0 KiB/s  残り 17:03"},
        TextCase{"TenthsRounded", 2 * MiB, 1076, 1000,
                 "送信中 1.1 KiB / 2.0 MiB  0%  1.1 KiB/s  残り 32:29"},
        TextCase{"HoursAndGiB", GiB, 10000000, 60000,
                 "送信中 9.5 MiB / 1.0 GiB  0%  162.8 KiB/s  残り 1:46:23"},
        TextCase{"TiBIsTheLargestUnit", 1024 * TiB, TiB, 1000,
                 "送信中 1.0 TiB / 1024.0 TiB  0%  1.0 TiB/s  残り 17:03"},
        TextCase{"PercentRoundedDown", 1000, 999, 999, "送信中 999 B / 1000 B  99%  1000 B/s  残り 0:01"},
        TextCase{"NothingGoneYet", 4 * MiB, 0, 3000, "送信中 0 B / 4.0 MiB  0%  0 B/s  残り --:--"},
        TextCase{"NoTimeElapsed", 4 * MiB, MiB, 0, "送信中 1.0 MiB / 4.0 MiB  25%  0 B/s  残り --:--"},
        TextCase{"BeyondTheTotalCountsAsTheTotal", 2 * KiB, 4 * KiB, 2000,
                 "送信中 2.0 KiB / 2.0 KiB  100%  1.0 KiB/s  残り 0:00"},
        TextCase{"TotalZero", 0, 0, 1000, "送信中 0 B / 0 B  0%  0 B/s  残り --:--"}),
    [](const auto& info) { return std::string(info.param.name); });

// One call on the line: a progress event at `ms` after the first, or a line of other output.
struct Step {
    // Milliseconds after the first event; a line step leaves it at 0.
    int ms = 0;
    std::int64_t current = 0;
    // Non-null makes the step a Line call; null makes it a Report call.
    const char* line = nullptr;
};

struct LineCase {
    const char* name;
    std::int64_t total;
    std::vector<Step> steps;  // then the line object ends
    std::vector<Step> expected;  // the drawn events and lines, in order; a null step: cleared
    bool enabled = true;
    friend void PrintTo(const LineCase& row, std::ostream* os) { *os << row.name; }
};

// A step with ms of -1 and no line. The builder below recognises a clear by that ms value alone,
// which works because no table has an event at a negative time.
constexpr Step Cleared{-1};

class ProgressLine : public testing::TestWithParam<LineCase> {};

TEST_P(ProgressLine, DrawsAfterTheDelayThrottledAndClears) {
    const LineCase& c = GetParam();
    // A start hours past the clock's zero, so the outcome does not depend on times near the epoch.
    const tvl::TProgressLine::TTime start{std::chrono::hours(5)};
    std::ostringstream out;
    {
        // The inner scope destroys the object before out is read, so a clear written when it ends
        // is part of the captured text.
        tvl::TProgressLine progress(out, c.enabled);
        for (const Step& step : c.steps) {
            if (step.line)
                progress.Line(step.line);
            else
                progress.Report(c.total, step.current, start + milliseconds(step.ms));
        }
    }
    // Each drawn event is rendered with step.ms as its elapsed time. That equals the time since
    // the first event only because every table's first step is at 0 ms.
    std::string expected;
    for (const Step& step : c.expected) {
        if (step.line)
            expected += std::string(step.line) + "\n";
        else if (step.ms == Cleared.ms)
            expected += "\r\x1b[K";
        else
            expected += "\r" + tvl::ProgressText(c.total, step.current, milliseconds(step.ms)) + "\x1b[K";
    }
    EXPECT_EQ(out.str(), expected);
}

// In RedrawnAtMostTenTimesASecond, the draw at 1000 blocks 1050 and 1099; 1100 is exactly 100 ms
// later and is drawn, 1150 is blocked and 1250 is drawn. QuickDataShowsNothing reaches the total
// at 999 ms, before the one-second delay, so nothing is written. In ClearedOnceWhenAllHasGone the
// total is reached at 1210, which clears, and 1400 draws nothing more. In AfterAnOtherLine, 1250
// is skipped as 50 ms after the draw at 1200, and 1300 is drawn.
INSTANTIATE_TEST_SUITE_P(
    , ProgressLine,
    testing::Values(
        LineCase{"QuickDataShowsNothing", 1000, {{0, 0}, {500, 500}, {999, 900}, {999, 1000}}, {}},
        LineCase{"ShownOneSecondAfterTheFirstEvent", 1000, {{0, 0}, {999, 400}, {1000, 500}},
                 {{1000, 500}, Cleared}},
        // The clock starts at the first event, whatever it reports.
        LineCase{"FirstEventStartsTheClockWhateverItReports", 1000, {{0, 300}, {999, 400}, {1001, 500}},
                 {{1001, 500}, Cleared}},
        LineCase{"RedrawnAtMostTenTimesASecond", 1000,
                 {{0, 0}, {1000, 100}, {1050, 200}, {1099, 300}, {1100, 400}, {1150, 450},
                  {1250, 500}},
                 {{1000, 100}, {1100, 400}, {1250, 500}, Cleared}},
        LineCase{"ClearedOnceWhenAllHasGone", 1000, {{0, 0}, {1200, 500}, {1210, 1000}, {1400, 1000}},
                 {{1200, 500}, Cleared}},
        // A failure ends the data before its end: the line goes with the object.
        LineCase{"ClearedWhenStoppedEarly", 1000, {{0, 0}, {1200, 500}}, {{1200, 500}, Cleared}},
        LineCase{"OtherLinesStartOnACleanLine", 1000,
                 {{0, 0}, {.line = "C: <message data: 1000 bytes>"}, {1200, 500},
                  {.line = "S: 552 5.3.4 too big"}, {.line = "C: ."}},
                 {{.line = "C: <message data: 1000 bytes>"}, {1200, 500}, Cleared,
                  {.line = "S: 552 5.3.4 too big"}, {.line = "C: ."}}},
        LineCase{"AfterAnOtherLineRedrawnAtTheNextSlot", 1000,
                 {{0, 0}, {1200, 500}, {.line = "S: 250 ok"}, {1250, 600}, {1300, 700}},
                 {{1200, 500}, Cleared, {.line = "S: 250 ok"}, {1300, 700}, Cleared}},
        LineCase{"DisabledWritesOnlyOtherLines", 1000,
                 {{0, 0}, {1200, 500}, {.line = "S: 250 ok"}, {1400, 700}, {1500, 1000}},
                 {{.line = "S: 250 ok"}}, false},
        LineCase{"TotalZeroShowsNothing", 0, {{0, 0}, {2000, 0}, {3000, 0}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

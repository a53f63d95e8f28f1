/*
 * Draws a one-line progress display of the message data in place on a stream, using a carriage
 * return and the terminal's erase-to-end-of-line sequence. Report starts the clock on its first
 * call and stays silent until ShowAfter has passed. After that it redraws at most every
 * RedrawEvery and erases the line once the data is complete. Line and Clear erase a shown progress
 * line before other output, so the two never mix.
 */
#include "app/ProgressLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

namespace tvl {

namespace {

// Back to the line's start, and erase from the cursor to the line's end.
constexpr std::string_view LineStart = "\r";
constexpr std::string_view EraseToEnd = "\x1b[K";

// Integer arithmetic only: the decimal point stays a point whatever the locale.
std::string SizeText(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr std::array<const char*, 4> Units{"KiB", "MiB", "GiB", "TiB"};
    std::int64_t unit = 1024;
    std::size_t index = 0;
    // Tenths of the unit, rounded; 1024.0 of one is 1.0 of the next.
    const auto tenths = [&] { return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit; };
    // Moves up a unit while the value would show as 1024.0 or more; TiB is the last unit.
    while (index + 1 < Units.size() && tenths() >= 10240) {
        unit *= 1024;
        ++index;
    }
    const std::int64_t t = tenths();
    return std::to_string(t / 10) + "." + std::to_string(t % 10) + " " + Units[index];
}

// M:SS, or H:MM:SS from an hour on.
std::string DurationText(std::int64_t seconds) {
    const auto twoDigits = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    // 75 s gives "1:15", and 3725 s gives "1:02:05".
    const std::string rest = twoDigits(seconds % 60);
    if (hours == 0) return std::to_string(minutes) + ":" + rest;
    return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + rest;
}

}  // namespace

std::string ProgressText(std::int64_t total, std::int64_t current,
                         std::chrono::milliseconds elapsed) {
    total = std::max<std::int64_t>(total, 0);
    current = std::clamp<std::int64_t>(current, 0, total);
    // For example, 2.5 MiB of 10 MiB after 2000 ms gives 25%, 1310720 B/s shown as "1.3 MiB/s",
    // and 6 s left, shown as "0:06".
    const std::int64_t percent = total > 0 ? current * 100 / total : 0;
    const double ms = static_cast<double>(elapsed.count());
    const double rate = ms > 0 ? static_cast<double>(current) * 1000 / ms : 0;
    // Stays "--:--" while nothing has been sent or no time has passed, since there is no rate yet.
    std::string left = "--:--";
    if (rate > 0) {
        const double seconds = std::ceil(static_cast<double>(total - current) / rate);
        left = DurationText(static_cast<std::int64_t>(seconds));
    }
    return "送信中 " + SizeText(current) + " / " + SizeText(total) + "  " +
           std::to_string(percent) + "%  " + SizeText(static_cast<std::int64_t>(rate)) +
           "/s  残り " + left;
}

void TProgressLine::Report(std::int64_t total, std::int64_t current, TTime now) {
    if (!FEnabled) return;
    if (!FStart) FStart = now;
    // Completion erases the line even before ShowAfter has passed.
    if (current >= total) {
        Clear();
        return;
    }
    if (now - *FStart < ShowAfter) return;
    if (FLastDrawn && now - *FLastDrawn < RedrawEvery) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *FStart);
    // One write, so nothing else can land inside the line.
    FOut << std::string(LineStart) + ProgressText(total, current, elapsed) + std::string(EraseToEnd)
         << std::flush;
    FLastDrawn = now;
    FShown = true;
}

void TProgressLine::Line(std::string_view text) {
    // Afterwards FShown is false, and FLastDrawn still holds the last draw, so the next Report
    // draws a new progress line once RedrawEvery has passed.
    Clear();
    FOut << std::string(text) + "\n" << std::flush;
}

void TProgressLine::Clear() {
    if (!FShown) return;
    FOut << std::string(LineStart) + std::string(EraseToEnd) << std::flush;
    FShown = false;
}

}  // namespace tvl

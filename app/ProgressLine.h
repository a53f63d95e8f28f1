#pragma once
// The progress line of the sending mode: one line on standard error, redrawn in place while
// the message data goes out, and cleared before any other line is written there.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// «送信中 12.3 MiB / 64.0 MiB  19%  8.1 MiB/s  残り 0:07»: `current` of `total` bytes gone in
// `elapsed`. Sizes below 1 KiB in bytes, above with one decimal in KiB, MiB, GiB or TiB; the
// percentage rounded down; the time left from the average rate so far, rounded up, «--:--»
// while nothing has gone.
std::string ProgressText(std::int64_t total, std::int64_t current,
                         std::chrono::milliseconds elapsed);

class TProgressLine {
public:
    using TTime = std::chrono::steady_clock::time_point;
    // A send that ends sooner never shows the line; a shown line is redrawn at most this often.
    static constexpr std::chrono::milliseconds ShowAfter{1000};
    static constexpr std::chrono::milliseconds RedrawEvery{100};

    // Disabled, it writes the lines of Line() and nothing else.
    TProgressLine(std::ostream& out, bool enabled) : FOut(out), FEnabled(enabled) {}
    ~TProgressLine() { Clear(); }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // One progress event of the data, at `now`: the first one starts the clock; current ==
    // total clears the line, as the data has all gone out.
    void Report(std::int64_t total, std::int64_t current, TTime now);
    // A line of other output (the dialogue, a failure), on a line of its own.
    void Line(std::string_view text);
    // Erases the progress line when it is on the screen.
    void Clear();

private:
    std::ostream& FOut;
    const bool FEnabled;
    std::optional<TTime> FStart;
    std::optional<TTime> FLastDrawn;
    bool FShown = false;
};

}  // namespace tvl

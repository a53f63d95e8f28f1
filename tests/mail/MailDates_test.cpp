/*
 * Checks the mail date and identifier helpers against fixed values. ZoneText turns a minute offset
 * into a sign-hours-minutes text, with zero written as GMT, and MailDateText joins a local time
 * with such a text. LocalZoneMinutes and LocalNow read the C library's zone and clock. The zone
 * tests switch TZ through the WithZone guard, so each block sees only its own zone and the process
 * setting comes back when the block ends. NewBoundary and UpperHex are checked for their hex
 * digits, and IsNumericHost against a table of dotted hosts.
 */
#include "mail/MailDates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

namespace {

using namespace std::chrono;
using ruzo::IsNumericHost;
using ruzo::MailDateText;
using ruzo::NewBoundary;
using ruzo::ZoneText;

// Builds a local time from calendar fields with no zone attached, so the expected texts below show
// exactly these fields.
local_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

struct ZoneRow {
    const char* name;
    int minutes;
    const char* text;
};

// Gives gtest the row's name to print for a failing parameter instead of its raw bytes.
void PrintTo(const ZoneRow& row, std::ostream* os) { *os << row.name; }

class ZoneTextTest : public testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneTextTest, WritesSignHoursMinutes) {
    EXPECT_EQ(ZoneText(GetParam().minutes), GetParam().text);
}

// Offsets split into whole hours and remaining minutes: -210 is 3 h 30 min west, hence "-0330",
// and 45 gives "+0045" with both hour digits kept.
INSTANTIATE_TEST_SUITE_P(Offsets, ZoneTextTest,
                         testing::Values(ZoneRow{"West5h", -300, "-0500"},
                                         ZoneRow{"East5h30", 330, "+0530"},
                                         ZoneRow{"West3h30", -210, "-0330"},
                                         ZoneRow{"East9h", 540, "+0900"},
                                         ZoneRow{"East45min", 45, "+0045"},
                                         ZoneRow{"ZeroIsGmtNotPlusZero", 0, "GMT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The local time is written as passed; the offset only picks the zone text and never shifts the
// clock fields.
TEST(MailDateText, WritesLocalTimeAsPassedWithZoneText) {
    EXPECT_EQ(MailDateText(At(2026, 12, 9, 16, 22, 22), 540), "Wed, 09 Dec 2026 16:22:22 +0900");
    EXPECT_EQ(MailDateText(At(2026, 12, 9, 16, 22, 22), 0), "Wed, 09 Dec 2026 16:22:22 GMT");
}

TEST(MailDateText, SundayInDecemberWithLeadingZeros) {
    EXPECT_EQ(MailDateText(At(2024, 12, 1, 9, 5, 7), -300), "Sun, 01 Dec 2024 09:05:07 -0500");
    EXPECT_EQ(MailDateText(At(2025, 1, 4, 0, 0, 0), 0), "Sat, 04 Jan 2025 00:00:00 GMT");
    // 2000 is divisible by 400 and so a leap year, which makes 29 February a valid date, a
    // Tuesday.
    EXPECT_EQ(MailDateText(At(2000, 2, 29, 23, 59, 59), 60), "Tue, 29 Feb 2000 23:59:59 +0100");
}

// Runs the body with TZ set to `zone`, restoring the previous setting afterwards.
class WithZone {
public:
    // Saves any previous TZ before overwriting it; tzset makes the C library reread TZ, without
    // which the old zone would stay in force.
    explicit WithZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Unsets TZ when none was saved, so the process ends up as it was before the guard.
    ~WithZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> saved_;
};

TEST(LocalZoneMinutes, FollowsTheCLibraryZoneWithItsSign) {
    {
        // POSIX TZ offsets count hours west of UTC, so "-5:30" is east and yields +330, while
        // "NST3:30" yields -210.
        WithZone zone("<+0530>-5:30");
        EXPECT_EQ(ruzo::LocalZoneMinutes(), 330);
    }
    {
        WithZone zone("NST3:30");
        EXPECT_EQ(ruzo::LocalZoneMinutes(), -210);
    }
    {
        WithZone zone("UTC0");
        EXPECT_EQ(ruzo::LocalZoneMinutes(), 0);
        EXPECT_EQ(MailDateText(At(2026, 12, 9, 16, 22, 22), ruzo::LocalZoneMinutes()),
                  "Wed, 09 Dec 2026 16:22:22 GMT");
    }
}

TEST(LocalZoneMinutes, IncludesTheDaylightBiasInForceNow) {
    // Daylight time all year round: five hours west, one hour of daylight saving.
    WithZone zone("EST5EDT,0/0,J365/25");
    // The standard offset of five hours west, -300, plus the 60 minutes of daylight time gives
    // -240.
    EXPECT_EQ(ruzo::LocalZoneMinutes(), -240);
    // The bias of the moment of the call, whatever date is formatted.
    EXPECT_EQ(MailDateText(At(2026, 1, 15, 12, 0, 0), ruzo::LocalZoneMinutes()),
              "Thu, 15 Jan 2026 12:00:00 -0400");
}

TEST(LocalNow, AgreesWithTheCLibraryClock) {
    WithZone zone("JST-9");
    auto before = floor<seconds>(system_clock::now());
    auto local = ruzo::LocalNow();
    auto after = floor<seconds>(system_clock::now());
    // JST-9 is nine hours east, so taking nine hours off the local reading should give a UTC time
    // between the two samples.
    auto utc = local - hours{9};
    // One second of slack: the C library's clock may be a coarse one.
    EXPECT_GE(utc.time_since_epoch(), before.time_since_epoch() - seconds{1});
    // Both samples are floored to whole seconds, so the upper bound needs no slack.
    EXPECT_LE(utc.time_since_epoch(), after.time_since_epoch());
}

TEST(NewBoundary, EightUpperCaseDigitsWithLeadingZeros) {
    EXPECT_EQ(NewBoundary(0x0A3F09C2u), "boundary0A3F09C2");
    EXPECT_EQ(NewBoundary(0u), "boundary00000000");
    EXPECT_EQ(NewBoundary(0xFFFFFFFFu), "boundaryFFFFFFFF");
    // Digits are padded to eight: 0xabcdef becomes 00ABCDEF, always in upper case.
    EXPECT_EQ(NewBoundary(0xabcdefu), "boundary00ABCDEF");
}

TEST(NewBoundary, UnitGeneratorGivesFreshFullRangeDraws) {
    std::set<std::string> seen;
    bool highBitSeen = false;
    for (int i = 0; i < 64; ++i) {
        std::string boundary = NewBoundary(ruzo::UnitRandom());
        // "boundary" plus eight digits makes 16 characters; the hex check starts at index 8, after
        // the prefix.
        ASSERT_EQ(boundary.size(), 16u) << boundary;
        ASSERT_EQ(boundary.find_first_not_of("0123456789ABCDEF", 8), std::string::npos)
            << boundary;
        // A first digit of 8 or above means bit 31 is set; with a uniform generator, 64 draws all
        // missing it has a chance of 2^-64.
        highBitSeen = highBitSeen || boundary[8] >= '8';
        seen.insert(boundary);
    }
    // Any repeated draw among the 64 would shrink the set below 64.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_TRUE(highBitSeen) << "draws should cover the full 32-bit range";
}

TEST(UpperHex, NoLeadingZeros) {
    // Unlike NewBoundary there is no padding, so zero is a single digit.
    EXPECT_EQ(ruzo::UpperHex(0), "0");
    EXPECT_EQ(ruzo::UpperHex(0x1B7E03), "1B7E03");
    EXPECT_EQ(ruzo::UpperHex(0xFFFFFFFFu), "FFFFFFFF");
}

struct HostRow {
    const char* name;
    const char* host;
    bool numeric;
};

void PrintTo(const HostRow& row, std::ostream* os) { *os << row.name; }

class IsNumericHostTest : public testing::TestWithParam<HostRow> {};

TEST_P(IsNumericHostTest, EveryPieceMustReadAsNonNegativeInteger) {
    EXPECT_EQ(IsNumericHost(GetParam().host), GetParam().numeric) << GetParam().host;
}

// Each dot-separated piece must be non-empty, read as an integer within the signed 32-bit range,
// and not be negative. Leading blanks, a plus sign and the hex prefixes in HexPieces are accepted;
// trailing characters are not. 300 passes because octet range is not checked, and 2147483648 is
// one past the largest signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Hosts, IsNumericHostTest,
    testing::Values(HostRow{"Loopback", "127.0.0.1", true},
                    HostRow{"PrivateAddress", "192.168.0.1", true},
                    HostRow{"SinglePiece", "10", true},
                    HostRow{"TwoPieces", "1.2", true},
                    HostRow{"RangeNotChecked", "300.1.1.1", true},
                    HostRow{"HexPieces", "0x7F.$0.x0.1", true},
                    HostRow{"LeadingSpacesAndSign", " 1.+2", true},
                    HostRow{"HostName", "localhost", false},
                    HostRow{"DottedName", "smtp.example", false},
                    HostRow{"EmptyLastPiece", "1.2.3.", false},
                    HostRow{"EmptyMiddlePiece", "1..2", false},
                    HostRow{"EmptyFirstPiece", ".1.2", false},
                    HostRow{"NegativePiece", "-1.2.3.4", false},
                    HostRow{"TrailingCharacters", "1 .2", false},
                    HostRow{"OutsideSigned32Bit", "1.2147483648", false},
                    HostRow{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

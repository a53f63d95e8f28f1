/*
 * Checks that ReadCapabilities turns the lines of an EHLO reply into a TSmtpCapabilities value,
 * and that Exceeds compares a message size with an announced SIZE limit. Each table row pairs
 * reply lines with the value expected. That value is built by small helpers that set only the
 * fields the row is about, so every other field keeps its default. The single parameterized test
 * compares the result field by field, and Others element by element. Each row's name is both what
 * PrintTo shows and the generated test name.
 */
#include "mail/smtp/SmtpCapabilities.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using ruzo::TSmtpCapabilities;
using ruzo::TSmtpExtension;
using Lines = std::vector<std::string>;
using Mechanisms = std::vector<std::string>;
using Others = std::vector<TSmtpExtension>;

// One table row. Because the name generator returns name as it stands, it must be unique across
// rows and made only of letters, digits and underscores.
struct CapabilitiesCase {
    const char* name;
    friend void PrintTo(const CapabilitiesCase& row, std::ostream* os) { *os << row.name; }
    Lines lines;
    TSmtpCapabilities expected;
};

// Capabilities with only the SIZE flag and limit set. A limit of 0 means SIZE was announced with
// no limit, which is what the SizeZero, SizeWithoutNumber and SizeBeyond64Bit rows expect.
TSmtpCapabilities Sized(bool announced, std::uint64_t limit) {
    TSmtpCapabilities c;
    c.Size = announced;
    c.SizeLimit = limit;
    return c;
}

TSmtpCapabilities Auth(Mechanisms mechanisms) {
    TSmtpCapabilities c;
    c.AuthMechanisms = std::move(mechanisms);
    return c;
}

TSmtpCapabilities WithOthers(Others others) {
    TSmtpCapabilities c;
    c.Others = std::move(others);
    return c;
}

// The expected value of the TypicalMultiLine row. Others keeps the order of the reply lines and
// holds only the keywords that have no field of their own; the greeting line adds nothing.
TSmtpCapabilities Typical() {
    TSmtpCapabilities c;
    c.StartTls = c.Size = c.EightBitMime = c.Pipelining = true;
    c.SizeLimit = 10240000;
    c.AuthMechanisms = {"PLAIN", "LOGIN"};
    c.Others = {{"ENHANCEDSTATUSCODES", ""}, {"DSN", ""}, {"SMTPUTF8", ""}};
    return c;
}

class Capabilities : public testing::TestWithParam<CapabilitiesCase> {};

TEST_P(Capabilities, AreReadFromTheReplyLines) {
    // The result is compared field by field rather than as a whole, so a failure names the field
    // that differs.
    const TSmtpCapabilities read = ruzo::ReadCapabilities(GetParam().lines);
    const TSmtpCapabilities& expected = GetParam().expected;
    EXPECT_EQ(read.StartTls, expected.StartTls);
    EXPECT_EQ(read.Size, expected.Size);
    EXPECT_EQ(read.SizeLimit, expected.SizeLimit);
    EXPECT_EQ(read.EightBitMime, expected.EightBitMime);
    EXPECT_EQ(read.Pipelining, expected.Pipelining);
    EXPECT_EQ(read.AuthMechanisms, expected.AuthMechanisms);
    // ASSERT ends the test on a count mismatch, so the loop below never indexes past
    // expected.Others. The streamed i tells which element differs.
    ASSERT_EQ(read.Others.size(), expected.Others.size());
    for (std::size_t i = 0; i < read.Others.size(); ++i) {
        EXPECT_EQ(read.Others[i].Keyword, expected.Others[i].Keyword) << i;
        EXPECT_EQ(read.Others[i].Parameters, expected.Others[i].Parameters) << i;
    }
}

// Any line can be the last one, since a space after the code ends the reply. The first line is
// always taken as the greeting: in FirstLineIsNeverAKeyword, a STARTTLS on that line leaves
// StartTls false. A SIZE number that does not fit in 64 bits still marks SIZE and gives limit 0. A
// number with letters or a sign drops the whole line, so Size stays false. AUTH mechanisms from
// both forms merge once each, in first-seen order. PLAIN, LOGIN and CRAM-MD5 come from the first
// line, and the second line adds only XOAUTH2.
INSTANTIATE_TEST_SUITE_P(
    EhloReplies, Capabilities,
    testing::Values(
        CapabilitiesCase{"SingleLineAnnouncesNothing", {"250 mx.example.jp"}, {}},
        CapabilitiesCase{"NoLines", {}, {}},
        CapabilitiesCase{"TypicalMultiLine",
                         {"250-mx.example.jp Hello [192.0.2.1]", "250-PIPELINING",
                          "250-SIZE 10240000", "250-STARTTLS", "250-AUTH PLAIN LOGIN",
                          "250-ENHANCEDSTATUSCODES", "250-8BITMIME", "250-DSN", "250 SMTPUTF8"},
                         Typical()},
        CapabilitiesCase{"FirstLineIsNeverAKeyword", {"250-STARTTLS", "250 HELP"},
                         WithOthers({{"HELP", ""}})},
        CapabilitiesCase{"SizeWithNumber", {"250-mx", "250 SIZE 52428800"}, Sized(true, 52428800)},
        CapabilitiesCase{"SizeWithoutNumberIsNoLimit", {"250-mx", "250 SIZE"}, Sized(true, 0)},
        CapabilitiesCase{"SizeZeroIsNoLimit", {"250-mx", "250 SIZE 0"}, Sized(true, 0)},
        CapabilitiesCase{"SizeLeadingZeros", {"250-mx", "250 SIZE 000123"}, Sized(true, 123)},
        CapabilitiesCase{"SizeLargest64Bit", {"250-mx", "250 SIZE 18446744073709551615"},
                         Sized(true, 18446744073709551615u)},
        CapabilitiesCase{"SizeBeyond64BitIsNoLimit", {"250-mx", "250 SIZE 18446744073709551616"},
                         Sized(true, 0)},
        CapabilitiesCase{"SizeHugeIsNoLimit", {"250-mx", "250 SIZE " + std::string(400, '9')},
                         Sized(true, 0)},
        CapabilitiesCase{"SizeNotANumberIsSkipped", {"250-mx", "250 SIZE 10M"}, {}},
        CapabilitiesCase{"SizeNegativeIsSkipped", {"250-mx", "250 SIZE -1"}, {}},
        CapabilitiesCase{"AuthOldForm", {"250-mx", "250 AUTH=LOGIN PLAIN"}, Auth({"LOGIN", "PLAIN"})},
        CapabilitiesCase{"AuthBothFormsOnceEach",
                         {"250-mx", "250-AUTH PLAIN LOGIN CRAM-MD5", "250 AUTH=LOGIN PLAIN XOAUTH2"},
                         Auth({"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"})},
        CapabilitiesCase{"AuthWithoutMechanisms", {"250-mx", "250 AUTH"}, Auth({})},
        CapabilitiesCase{"AuthSkipsMalformedMechanisms",
                         {"250-mx", "250 AUTH  SCRAM-SHA-256  bad/mech GSSAPI " + std::string(21, 'A')},
                         Auth({"SCRAM-SHA-256", "GSSAPI"})},
        CapabilitiesCase{"LowerCaseKeywordsAndMechanisms",
                         {"250-mx", "250-starttls", "250-Size 1000", "250-8bitmime",
                          "250-pipelining", "250-auth login", "250 x-custom Param"},
                         [] {
                             // Keywords and mechanisms come back upper-cased while parameters keep
                             // their case: "x-custom Param" gives {"X-CUSTOM", "Param"}, and "Size
                             // 1000" still sets the limit.
                             TSmtpCapabilities c = Sized(true, 1000);
                             c.StartTls = c.EightBitMime = c.Pipelining = true;
                             c.AuthMechanisms = {"LOGIN"};
                             c.Others = {{"X-CUSTOM", "Param"}};
                             return c;
                         }()},
        CapabilitiesCase{"OthersKeepTheirParameters",
                         {"250-mx", "250-DELIVERBY 240", "250-ETRN", "250 CHUNKING\t"},
                         WithOthers({{"DELIVERBY", "240"}, {"ETRN", ""}, {"CHUNKING", ""}})},
        CapabilitiesCase{"GarbageLinesAreSkipped",
                         {"250-mx", "garbage", "250-", "250", "25-STARTTLS", "250_STARTTLS",
                          "250--DASH", "250-\x1B[2J", "250-SIZE=100", "250-über", "250 PIPELINING"},
                         [] {
                             // Of all the lines in that row, only the well-formed final PIPELINING
                             // counts. A wrong or short code, a missing or doubled separator, a
                             // control sequence, a non-ASCII keyword or "SIZE=100" each drop their
                             // line without failing the read.
                             TSmtpCapabilities c;
                             c.Pipelining = true;
                             return c;
                         }()},
        CapabilitiesCase{"BlanksAroundTheKeyword", {"250-mx", "250-  STARTTLS  ", "250 SIZE  42 "},
                         [] {
                             // Blanks around the keyword and between SIZE and its number are
                             // ignored, so "250 SIZE  42 " gives limit 42. The trailing tab after
                             // CHUNKING in the row above is likewise not kept as a parameter.
                             TSmtpCapabilities c = Sized(true, 42);
                             c.StartTls = true;
                             return c;
                         }()}),
    [](const auto& info) { return std::string(info.param.name); });

// Exceeds is true only when SIZE was announced with a nonzero limit and the size is strictly above
// it. 1000 does not exceed 1000, but 1001 does. A limit of 0 is never exceeded, even by
// UINT64_MAX.
TEST(SizeLimit, ExceedsOnlyAnAnnouncedLimitAndOnlyAboveIt) {
    EXPECT_FALSE(Sized(true, 0).Exceeds(UINT64_MAX));
    EXPECT_FALSE(Sized(false, 0).Exceeds(1));
    EXPECT_FALSE(Sized(true, 1000).Exceeds(1000));
    EXPECT_TRUE(Sized(true, 1000).Exceeds(1001));
}

}  // namespace

/*
 * Checks the greeting name rule and the check on a configured EHLO argument. HeloName(hostName,
 * localAddress) keeps the host name when it is a dotted domain of ASCII letters, digits and inner
 * hyphens, with labels of at most 63 bytes and at most 253 in all. Otherwise it gives the local
 * address as a bracketed literal: IPv6 with an "IPv6:" prefix, an IPv4-mapped address written as
 * IPv4, and any zone after % dropped. IsEhloArgument is looser, taking short names, but refuses
 * blanks, line breaks, underscores, non-ASCII bytes, a trailing dot and malformed literals.
 */
#include "mail/smtp/HeloName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct HeloNameCase {
    const char* name;
    friend void PrintTo(const HeloNameCase& row, std::ostream* os) { *os << row.name; }
    std::string hostName;
    std::string localAddress;
    std::string expected;
};

class HeloNameRule : public testing::TestWithParam<HeloNameCase> {};

TEST_P(HeloNameRule, FullyQualifiedNameOrTheAddressLiteral) {
    const HeloNameCase& c = GetParam();
    // Both inputs are plain strings, so every row runs without a network or a real host name.
    EXPECT_EQ(ruzo::HeloName(c.hostName, c.localAddress), c.expected);
}

// 63 is the longest label the rule keeps; the LabelOf64 row shows one more byte makes the name
// fall back to the literal.
const std::string k63(63, 'a');

INSTANTIATE_TEST_SUITE_P(
    Names, HeloNameRule,
    testing::Values(
        HeloNameCase{"FullyQualified", "mail.example.jp", "192.0.2.1", "mail.example.jp"},
        HeloNameCase{"ManyLabelsDigitsHyphensAndCase", "Host-01.Sub-2.Example.JP", "192.0.2.1",
                     "Host-01.Sub-2.Example.JP"},
        HeloNameCase{"DigitStartedLabels", "3com.example", "192.0.2.1", "3com.example"},
        HeloNameCase{"LongestLabel", k63 + ".example", "192.0.2.1", k63 + ".example"},
        HeloNameCase{"ShortNameGivesIPv4Literal", "vm", "127.0.0.1", "[127.0.0.1]"},
        HeloNameCase{"ShortNameGivesIPv6Literal", "vm", "2001:db8::7", "[IPv6:2001:db8::7]"},
        HeloNameCase{"MappedIPv4IsWrittenAsIPv4", "vm", "::ffff:192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"MappedIPv4UpperCase", "vm", "::FFFF:192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"ZoneIsDropped", "vm", "fe80::1%eth0", "[IPv6:fe80::1]"},
        HeloNameCase{"IPv6Loopback", "", "::1", "[IPv6:::1]"},
        HeloNameCase{"EmptyHostName", "", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"TrailingDot", "mail.example.jp.", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"LeadingDot", ".example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"EmptyLabel", "mail..example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"HyphenStartsALabel", "-mail.example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"HyphenEndsALabel", "mail-.example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"Underscore", "my_host.example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"Blank", "my host.example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"NonAscii", "m\xC3\xBC.example.jp", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"LabelOf64", std::string(64, 'a') + ".example", "192.0.2.1", "[192.0.2.1]"},
        HeloNameCase{"LongerThan253",
                     k63 + "." + k63 + "." + k63 + "." + std::string(62, 'b'), "192.0.2.1",
                     "[192.0.2.1]"},
        HeloNameCase{"Exactly253", k63 + "." + k63 + "." + k63 + "." + std::string(61, 'b'),
                     "192.0.2.1", k63 + "." + k63 + "." + k63 + "." + std::string(61, 'b')},
        HeloNameCase{"AllDigitLastLabelIsAnAddress", "192.0.2.1", "127.0.0.1", "[127.0.0.1]"},
        HeloNameCase{"DigitsInTheLastLabelWithALetter", "host.example.a1", "127.0.0.1",
                     "host.example.a1"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a definition may name in SMTPHELO=: any domain, short names included, or an address
// literal; nothing that would break the command line or that no server could read.
struct EhloArgumentCase {
    const char* name;
    friend void PrintTo(const EhloArgumentCase& row, std::ostream* os) { *os << row.name; }
    std::string text;
    // What IsEhloArgument must return for text.
    bool valid;
};

class EhloArgument : public testing::TestWithParam<EhloArgumentCase> {};

TEST_P(EhloArgument, DomainOrAddressLiteral) {
    EXPECT_EQ(ruzo::IsEhloArgument(GetParam().text), GetParam().valid);
}

// The empty prefix leaves these test names without an instantiation name. Unlike HeloName, a short
// name such as localhost passes here, but a trailing dot still does not, and a CRLF is refused so
// the argument cannot carry a second command line.
INSTANTIATE_TEST_SUITE_P(
    , EhloArgument,
    testing::Values(EhloArgumentCase{"FullyQualified", "relay.example.jp", true},
                    EhloArgumentCase{"ShortName", "localhost", true},
                    EhloArgumentCase{"IPv4Literal", "[192.0.2.1]", true},
                    EhloArgumentCase{"IPv6Literal", "[IPv6:2001:db8::7]", true},
                    EhloArgumentCase{"Empty", "", false},
                    EhloArgumentCase{"Blank", "relay example.jp", false},
                    EhloArgumentCase{"CrLfInjection", "a.example.jp\r\nRCPT TO:<x@y>", false},
                    EhloArgumentCase{"Underscore", "my_host.example.jp", false},
                    EhloArgumentCase{"NonAscii", "\x82\xA0.example.jp", false},
                    EhloArgumentCase{"EmptyLiteral", "[]", false},
                    EhloArgumentCase{"UnclosedLiteral", "[192.0.2.1", false},
                    EhloArgumentCase{"BlankInLiteral", "[192.0.2.1 ]", false},
                    EhloArgumentCase{"BracketInLiteral", "[[192.0.2.1]]", false},
                    EhloArgumentCase{"TrailingDot", "relay.example.jp.", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

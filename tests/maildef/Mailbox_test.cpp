/*
 * Runs tvl::IsMailbox over two parameterized tables, one of strings it must accept and one it must
 * refuse. The tables cover dot-atom and quoted local parts, host names, address literals and
 * length limits. Each case's name becomes its test suffix, and PrintTo makes failures show the
 * text itself.
 */
#include "maildef/Mailbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row: name labels the generated test, and text is the candidate mailbox.
struct MailboxCase {
    const char* name;
    std::string text;
};

// Without this overload gtest would print the struct as raw bytes, so a failure shows the
// offending input instead.
void PrintTo(const MailboxCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class Accepted : public testing::TestWithParam<MailboxCase> {};
class Refused : public testing::TestWithParam<MailboxCase> {};

TEST_P(Accepted, IsAMailbox) { EXPECT_TRUE(tvl::IsMailbox(GetParam().text)); }
TEST_P(Refused, IsNoMailbox) { EXPECT_FALSE(tvl::IsMailbox(GetParam().text)); }

// Sized to the limits the suites probe: a 64-character local part and a 63-character label are
// accepted, and one more character in either is refused.
const std::string k64(64, 'a');
const std::string k63(63, 'b');

// The empty first argument gives the instantiation no prefix, and the lambda turns each case's
// name into the test name, so every name must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    , Accepted,
    testing::Values(
        MailboxCase{"Plain", "hanako@example.jp"},
        MailboxCase{"SingleLabelLocalhost", "root@localhost"},
        MailboxCase{"SingleLabelIntranet", "ops@intranet"},
        MailboxCase{"IPv4Literal", "u@[192.0.2.1]"},
        MailboxCase{"IPv6Literal", "u@[IPv6:2001:db8::1]"},
        MailboxCase{"IPv6LiteralWithIPv4Tail", "u@[IPv6:::ffff:192.0.2.1]"},
        MailboxCase{"GeneralLiteral", "u@[x-tag:abc]"},
        MailboxCase{"AtextSpecials", "a!#$%&'*+-/=?^_`{|}~z@x.jp"},
        MailboxCase{"DotsBetweenAtoms", "taro.y.2@mail.example.jp"},
        MailboxCase{"QuotedLocalPart", "\"taro yamada\"@x.jp"},
        MailboxCase{"QuotedWithEscapes", "\"a\\\"b\\\\c@d\"@x.jp"},
        MailboxCase{"DigitsAndHyphens", "1@0-9.a-b.jp"},
        MailboxCase{"UpperCase", "Taro@Example.JP"},
        MailboxCase{"LocalPartOf64", k64 + "@x.jp"},
        MailboxCase{"LabelOf63", "a@" + k63 + ".jp"}),
    [](const auto& info) { return std::string(info.param.name); });

// LongerThan254 builds 64 + 1 + 63 + 1 + 63 + 1 + 63 + 1 + 60 = 317 characters whose local part
// and labels each stay within their own limits, so only the overall length can refuse it.
INSTANTIATE_TEST_SUITE_P(
    , Refused,
    testing::Values(
        MailboxCase{"Empty", ""},
        MailboxCase{"NameOnly", "Sato"},
        MailboxCase{"NoDomain", "hanako"},
        MailboxCase{"EmptyDomain", "hanako@"},
        MailboxCase{"EmptyLocalPart", "@x.jp"},
        MailboxCase{"TwoAts", "a@b@x.jp"},
        MailboxCase{"Semicolon", "hanako@example.jp;suzuki@example.jp"},
        MailboxCase{"CommaInside", "a,b@x.jp"},
        MailboxCase{"Blank", "taro @x.jp"},
        MailboxCase{"LeadingDot", ".taro@x.jp"},
        MailboxCase{"TrailingDot", "taro.@x.jp"},
        MailboxCase{"DoubleDot", "ta..ro@x.jp"},
        MailboxCase{"DomainTrailingDot", "a@x.jp."},
        MailboxCase{"DomainDoubleDot", "a@x..jp"},
        MailboxCase{"LabelHyphenFirst", "a@-x.jp"},
        MailboxCase{"LabelHyphenLast", "a@x-.jp"},
        MailboxCase{"Underscore", "a@x_y.jp"},
        MailboxCase{"NonAscii", "山田@x.jp"},
        MailboxCase{"Windows31JBytes", "\x8E\x52\x93\x63@x.jp"},
        MailboxCase{"ControlByte", "a\x01@x.jp"},
        MailboxCase{"AnglesKept", "<a@x.jp>"},
        MailboxCase{"UnclosedQuote", "\"ab@x.jp"},
        MailboxCase{"QuoteEscapingItsEnd", "\"ab\\\"@x.jp"},
        MailboxCase{"IPv4OutOfRange", "u@[192.0.2.256]"},
        MailboxCase{"IPv4ThreeParts", "u@[192.0.2]"},
        MailboxCase{"IPv4FourDigits", "u@[0192.0.2.1]"},
        MailboxCase{"BareIPv6", "u@[2001:db8::1]"},
        MailboxCase{"BadIPv6", "u@[IPv6:2001:db8:::1]"},
        MailboxCase{"EmptyLiteral", "u@[]"},
        MailboxCase{"GeneralLiteralEmpty", "u@[tag:]"},
        MailboxCase{"UnclosedLiteral", "u@[192.0.2.1"},
        MailboxCase{"LocalPartOf65", k64 + "a@x.jp"},
        MailboxCase{"LabelOf64", "a@" + k63 + "b.jp"},
        MailboxCase{"LongerThan254", k64 + "@" + k63 + "." + k63 + "." + k63 + "." + std::string(60, 'c')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks the address helpers in tvl. IsValidMailAddress is run over a table of named addresses and
 * then over every byte value as a one-byte local part. The table records what the check accepts
 * now, including loose forms such as an empty local part, dots anywhere in it and hyphens at
 * either end of the domain. The angle helpers and the error text built from an optional field
 * label are checked last.
 */
#include "maildef/Addresses.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AddressCase {
    const char* name;
    std::string address;
    bool valid;
};

// Lets a failing row print by its name instead of its address bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class MailAddressTable : public testing::TestWithParam<AddressCase> {};

TEST_P(MailAddressTable, Checks) {
    EXPECT_EQ(tvl::IsValidMailAddress(GetParam().address), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MailAddressTable,
    testing::Values(
        AddressCase{"Plain", "taro.yamada@example.co.jp", true},
        AddressCase{"ShortestAccepted", "@a.b", true},
        AddressCase{"EmptyLocalPart", "@example.jp", true},
        AddressCase{"LocalPartDotsAnywhere", ".a..b.@example.jp", true},
        AddressCase{"LocalPartMarks", "!#$%&'*+-/=?^_`{|}~@example.jp", true},
        AddressCase{"DomainStartsWithHyphen", "a@-example.jp", true},
        AddressCase{"DomainEndsWithHyphen", "a@example.jp-", true},
        AddressCase{"TwoCharacters", "@a", false},
        AddressCase{"NoAt", "example.jp", false},
        AddressCase{"EndsWithAt", "taro@", false},
        AddressCase{"BlankInLocalPart", "taro yamada@example.jp", false},
        AddressCase{"DoubleByteInLocalPart", "\x91\xBE\x98\x59@example.jp", false},
        AddressCase{"DelInLocalPart", "a\x7F@example.jp", false},
        AddressCase{"DomainWithoutDot", "a@localhost", false},
        AddressCase{"DomainStartsWithDot", "a@.example.jp", false},
        AddressCase{"DomainEndsWithDot", "a@example.jp.", false},
        AddressCase{"DomainWithTwoDots", "a@example..jp", false},
        AddressCase{"DomainWithUnderscore", "a@ex_ample.jp", false},
        AddressCase{"DomainWithBlank", "a@example.jp ", false},
        AddressCase{"SecondAtLandsInDomain", "a@b@example.jp", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The local part takes 0x21, 0x23-0x27, 0x2A-0x2B, 0x2D-0x39, 0x3D, 0x3F, 0x41-0x5A and
// 0x5E-0x7E, and no other byte.
TEST(MailAddress, LocalPartTakesExactlyTheAllowedBytes) {
    // Between 0x21 and 0x7E this leaves out 0x22, 0x28-0x29, 0x2C, 0x3A-0x3C, 0x3E, 0x40 and
    // 0x5B-0x5D; bytes below 0x21 and above 0x7E are all refused.
    auto allowed = [](int c) {
        return c == 0x21 || (c >= 0x23 && c <= 0x27) || c == 0x2A || c == 0x2B ||
               (c >= 0x2D && c <= 0x39) || c == 0x3D || c == 0x3F || (c >= 0x41 && c <= 0x5A) ||
               (c >= 0x5E && c <= 0x7E);
    };
    int accepted = 0;
    for (int c = 0; c < 256; ++c) {
        // The byte stands alone before "@a.b", the shortest address the table accepts, so only
        // that byte decides the result; 0x40 gives "@@a.b", which must fail.
        std::string address = std::string(1, static_cast<char>(c)) + "@a.b";
        bool valid = tvl::IsValidMailAddress(address);
        EXPECT_EQ(valid, allowed(c)) << "byte " << c;
        accepted += valid;
    }
    // 1 + 5 + 2 + 13 + 1 + 1 + 26 + 33 = 82, so the count also cross-checks the ranges of the
    // lambda.
    EXPECT_EQ(accepted, 82);
}

TEST(Angles, EncloseAndStrip) {
    EXPECT_EQ(tvl::EncloseInAngles("a@b.c"), "<a@b.c>");
    EXPECT_EQ(tvl::EncloseInAngles(""), "<>");
    EXPECT_EQ(tvl::StripAngles("a@b.c"), "a@b.c");
    // The expectations have brackets removed wherever they stand, not only an outer pair:
    // "<a<b>c>" gives "abc".
    EXPECT_EQ(tvl::StripAngles("<>><<"), "");
    EXPECT_EQ(tvl::StripAngles("<a<b>c>"), "abc");
}

TEST(MailAddressErrorText, WithAndWithoutLabel) {
    EXPECT_EQ(tvl::MailAddressErrorText("「From メールアドレス」"),
              "「From メールアドレス」に入力されたメールアドレスが正しくありません。");
    // With an empty label the message begins at the generic phrase, with nothing before it.
    EXPECT_EQ(tvl::MailAddressErrorText(""), "入力されたメールアドレスが正しくありません。");
}

}  // namespace

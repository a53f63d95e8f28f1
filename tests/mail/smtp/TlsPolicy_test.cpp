/*
 * Checks ruzo::ParseFingerprint against a table of fingerprint texts, each row naming a form and
 * whether it must parse. The accepted rows differ only in the case of the prefix and in colons
 * between digit pairs, so every one of them must give the same 32 bytes that kHex spells out. The
 * refused rows vary the prefix, the digit count, a non-hex digit and where colons stand, and each
 * must give an empty optional rather than a partial result.
 */
#include "mail/smtp/TlsPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct FingerprintCase {
    const char* name;
    friend void PrintTo(const FingerprintCase& row, std::ostream* os) { *os << row.name; }
    std::string text;
    bool valid;
};

// 64 hex digits, one SHA-256 digest, mixing lower-case and upper-case letters so a parse must fold
// case.
const std::string kHex = "00112233445566778899aabbccddeeff0123456789ABCDEFfedcba9876543210";

// Puts a colon before each digit pair except the first: "0011" becomes "00:11", so the 64 digits
// of kHex become 95 characters.
std::string WithColons(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) out += (i ? ":" : "") + hex.substr(i, 2);
    return out;
}

class Fingerprints : public testing::TestWithParam<FingerprintCase> {};

// Every accepted form gives the same 32 bytes; any other form is refused whole.
TEST_P(Fingerprints, ReadsOnlyTheSha256Forms) {
    const FingerprintCase& c = GetParam();
    const std::optional<std::string> bytes = ruzo::ParseFingerprint(c.text);
    ASSERT_EQ(bytes.has_value(), c.valid);
    // A refused row needs only the empty result; there are no bytes to compare.
    if (!c.valid) return;
    const std::string expected =
        "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff"
        "\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10"
        ""s;
    EXPECT_EQ(*bytes, expected);
}

// The colon form with one colon replaced by a digit.
std::string OneColonMissing() {
    std::string text = WithColons(kHex);
    // Index 2 holds the first colon; a digit there keeps the length at 95 while one separator is
    // gone.
    text[2] = '0';
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Fingerprints,
    testing::Values(
        FingerprintCase{"PlainHex", "sha256:" + kHex, true},
        FingerprintCase{"ColonsBetweenPairs", "sha256:" + WithColons(kHex), true},
        FingerprintCase{"UpperCasePrefix", "SHA256:" + kHex, true},
        FingerprintCase{"NoPrefix", kHex, false},
        FingerprintCase{"OtherHash", "sha1:" + kHex, false},
        FingerprintCase{"OneDigitShort", "sha256:" + kHex.substr(1), false},
        FingerprintCase{"OneDigitLong", "sha256:" + kHex + "0", false},
        FingerprintCase{"NotHex", "sha256:" + kHex.substr(0, 63) + "g", false},
        FingerprintCase{"ColonsMisplaced", "sha256:0" + WithColons(kHex).substr(0, 94), false},
        FingerprintCase{"OneColonMissing", "sha256:" + OneColonMissing(), false},
        FingerprintCase{"Blank", "sha256: " + kHex.substr(1), false},
        FingerprintCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks QuotedString escaping and ExtendedParams. ExtendedParams writes a parameter in the RFC
 * 2231 form with a UTF-8 charset prefix and splits long values into numbered pieces.
 */
#include "mail/ParamValues.h"

#include <gtest/gtest.h>

#include "mail/HeaderFold.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

const std::string kAa = "\xE3\x81\x82";  // あ in UTF-8

TEST(QuotedString, EscapesQuoteAndBackslash) {
    EXPECT_EQ(ruzo::QuotedString("report.csv"), R"("report.csv")");
    EXPECT_EQ(ruzo::QuotedString(R"(a "b" \c)"), R"("a \"b\" \\c")");
}

TEST(ExtendedParams, ShortNameIsOneParameter) {
    // Each UTF-8 byte, the space and both parentheses are percent-encoded, and a short value stays
    // a single filename* parameter.
    EXPECT_EQ(ruzo::ExtendedParams("filename", kAa + " (1).csv"),
              (Params{{"filename*", "UTF-8''%E3%81%82%20%281%29.csv"}}));
}

// A long name goes in pieces whose lines fit, each ending between whole characters, and the
// pieces joined are the single form's value.
TEST(ExtendedParams, LongNameIsContinuedBetweenWholeCharacters) {
    std::string name;
    // Forty three-byte characters encode to 360 characters, too many for one folded line.
    for (int i = 0; i < 40; ++i) name += kAa;
    name += ".csv";
    const Params pieces = ruzo::ExtendedParams("filename", name);
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& [param, value] = pieces[i];
        EXPECT_EQ(param, "filename*" + std::to_string(i) + "*");
        // The length counts the parameter name and its value plus three separator characters.
        EXPECT_LE(1 + param.size() + 1 + value.size() + 1, ruzo::kFoldWidth) << value;
        if (i > 0) {
            // Every later piece must begin at the first byte of a character, so no character is
            // split across two pieces.
            EXPECT_TRUE(value.starts_with("%E3") || value == ".csv") << value;
        }
        joined += value;
    }
    EXPECT_TRUE(pieces[0].second.starts_with("UTF-8''"));
    std::string single = "UTF-8''";
    for (int i = 0; i < 40; ++i) single += "%E3%81%82";
    EXPECT_EQ(joined, single + ".csv");
}

}  // namespace

#include "delivery/MailCharset.h"

#include <gtest/gtest.h>

#include "maildef/MailData.h"
#include "support/Codec.h"

namespace {

const std::string J = "\x1B$B";
const std::string A = "\x1B(B";
const std::string kAa = "\x82\xA0";   // あ in Windows-31J
const std::string kGaiji = "\xF0\x40";  // the first user-defined character

tvl::TMailData Sample() {
    tvl::TMailData data;
    data.FSubject = "Re " + kAa;
    data.FFromName = kAa;
    data.AddTo(kAa, "to@example.jp");
    data.AddCc("", "cc@example.jp");
    data.FBodyLines.add(kAa);
    data.FBodyLines.add("plain");
    return data;
}

TEST(MailCharset, Iso2022JpWhenEveryTextHasAForm) {
    auto texts = tvl::ConvertForMail(Sample(), {"/tmp/\xE3\x81\x82.txt"});  // あ.txt in UTF-8
    EXPECT_EQ(texts.Charset, "ISO-2022-JP");
    EXPECT_EQ(texts.TextEncoding, ruzo::et7Bit);
    const std::string aa = J + "\x24\x22" + A;
    EXPECT_EQ(texts.Body, aa + "\r\nplain\r\n");
    EXPECT_EQ(texts.Subject, "Re " + aa);
    EXPECT_EQ(texts.FromName, aa);
    EXPECT_EQ(texts.ToNames, std::vector<std::string>{aa});
    EXPECT_EQ(texts.CcNames, std::vector<std::string>{""});
    EXPECT_EQ(texts.AttachmentNames.at(0), aa + ".txt");
}

// A 7bit line may hold 998 octets; a longer one sends the whole message in UTF-8.
TEST(MailCharset, LongConvertedLineGoesUtf8) {
    tvl::TMailData data = Sample();
    std::string line;
    for (int i = 0; i < 496; ++i) line += kAa;  // 992 octets, +3 +3 for the escapes
    data.FBodyLines.add(line);
    EXPECT_EQ(tvl::ConvertForMail(data, {}).Charset, "ISO-2022-JP");
    data.FBodyLines.add(line + kAa);
    auto texts = tvl::ConvertForMail(data, {});
    EXPECT_EQ(texts.Charset, "UTF-8");
    EXPECT_EQ(texts.TextEncoding, ruzo::etBase64);
}

// Which charset a subject character (in Windows-31J) sends the message in, and its JIS form
// when ISO-2022-JP.
struct RuleRow {
    const char* name;
    std::string windows31j;
    tvl::TCharsetChoice choice;
    std::string charset;
    std::string jis;  // the subject in ISO-2022-JP, when that is the charset
};
void PrintTo(const RuleRow& row, std::ostream* os) { *os << row.name; }

class CharsetRule : public testing::TestWithParam<RuleRow> {};
TEST_P(CharsetRule, ChoosesTheCharset) {
    tvl::TMailData data = Sample();
    data.FSubject = GetParam().windows31j;
    auto texts = tvl::ConvertForMail(data, {}, GetParam().choice);
    EXPECT_EQ(texts.Charset, GetParam().charset);
    if (GetParam().charset == "ISO-2022-JP") {
        EXPECT_EQ(texts.Subject, GetParam().jis);
        EXPECT_EQ(texts.TextEncoding, ruzo::et7Bit);
    } else {
        EXPECT_EQ(texts.Subject, klv::Utf8FromWindows31J(GetParam().windows31j))
            << "UTF-8 carries the character as it is";
    }
}
using C = tvl::TCharsetChoice;
INSTANTIATE_TEST_SUITE_P(
    , CharsetRule,
    testing::Values(
        RuleRow{"Ascii", "Report", C::Auto, "ISO-2022-JP", "Report"},
        RuleRow{"JisX0208", kAa, C::Auto, "ISO-2022-JP", J + "\x24\x22" + A},
        RuleRow{"NecRow13", "\x87\x40", C::Auto, "UTF-8", ""},               // ①
        RuleRow{"IbmExtension", "\xFA\x5C", C::Auto, "UTF-8", ""},           // 纊
        RuleRow{"NecSelectedIbm", "\xED\x40", C::Auto, "UTF-8", ""},         // 纊
        RuleRow{"FullWidthTilde", "\x81\x60", C::Auto, "UTF-8", ""},         // ～
        RuleRow{"Minus", "\x81\x7C", C::Auto, "UTF-8", ""},                  // －
        RuleRow{"ParallelTo", "\x81\x61", C::Auto, "UTF-8", ""},             // ∥
        RuleRow{"NotSign", "\x81\xCA", C::Auto, "UTF-8", ""},                // ￢
        RuleRow{"Pound", "\x81\x92", C::Auto, "UTF-8", ""},                  // ￡
        RuleRow{"HalfWidthKana", "\xB1", C::Auto, "UTF-8", ""},               // ｱ
        RuleRow{"UserDefined", kGaiji, C::Auto, "UTF-8", ""},
        // ∵ written with the NEC row 13 or the IBM code is the JIS X 0208 character.
        RuleRow{"BecauseFromNecRow13", "\x87\x9A", C::Auto, "ISO-2022-JP", J + "\x22\x68" + A},
        RuleRow{"BecauseFromIbm", "\xFA\x5B", C::Auto, "ISO-2022-JP", J + "\x22\x68" + A},
        // Forced: the extended form where every text has one.
        RuleRow{"ForcedNecRow13", "\x87\x40", C::Iso2022Jp, "ISO-2022-JP", J + "\x2D\x21" + A},
        RuleRow{"ForcedHalfWidthKanaFullWidth", "\xB1", C::Iso2022Jp, "ISO-2022-JP",
                J + "\x25\x22" + A},
        RuleRow{"ForcedUserDefinedStillUtf8", kGaiji, C::Iso2022Jp, "UTF-8", ""},
        RuleRow{"ForcedUtf8", kAa, C::Utf8, "UTF-8", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A control that would switch the ISO-2022-JP state goes UTF-8 in every mode.
TEST(MailCharset, EscapeByteGoesUtf8) {
    tvl::TMailData data = Sample();
    data.FBodyLines.add("\x1B$B");
    EXPECT_EQ(tvl::ConvertForMail(data, {}, C::Auto).Charset, "UTF-8");
    EXPECT_EQ(tvl::ConvertForMail(data, {}, C::Iso2022Jp).Charset, "UTF-8");
}

// UTF-8 bodies: quoted-printable when mostly ASCII, base64 when mostly not.
TEST(MailCharset, Utf8BodyEncodingByContent) {
    tvl::TMailData data = Sample();
    data.FSubject = kGaiji;
    data.FBodyLines.add(std::string(200, 'a'));
    EXPECT_EQ(tvl::ConvertForMail(data, {}).TextEncoding, ruzo::etQuotedPrintable);
    data.FBodyLines.add(std::string(200, '\x82') /* odd lead bytes: shown as U+FFFD */);
    EXPECT_EQ(tvl::ConvertForMail(data, {}).TextEncoding, ruzo::etBase64);
}

TEST(MailCharset, AttachmentNameInBothForms) {
    auto texts = tvl::ConvertForMail(Sample(), {"/tmp/\xE3\x81\x82.txt"});
    EXPECT_EQ(texts.AttachmentNames.at(0), J + "\x24\x22" + A + ".txt");
    EXPECT_EQ(texts.AttachmentNamesUtf8.at(0), "\xE3\x81\x82.txt");
}

// One text without an ISO-2022-JP form sends the whole message in UTF-8.
struct SpoilRow {
    const char* name;
    void (*spoil)(tvl::TMailData&);
    std::string attachment;
};

void PrintTo(const SpoilRow& row, std::ostream* os) { *os << row.name; }

class MailCharsetUtf8 : public testing::TestWithParam<SpoilRow> {};

std::vector<std::string> AttachmentsOf(const std::string& path) {
    return path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path};
}

TEST_P(MailCharsetUtf8, AnyTextWithoutAFormSendsAllInUtf8) {
    tvl::TMailData data = Sample();
    GetParam().spoil(data);
    auto texts = tvl::ConvertForMail(data, AttachmentsOf(GetParam().attachment));
    EXPECT_EQ(texts.Charset, "UTF-8");
    EXPECT_EQ(texts.FromName, "\xE3\x81\x82");  // あ, converted all the same
    EXPECT_EQ(texts.Body.substr(0, 5), "\xE3\x81\x82\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    TextsWithoutAForm, MailCharsetUtf8,
    testing::Values(
        SpoilRow{"Subject", [](tvl::TMailData& d) { d.FSubject += kGaiji; }, ""},
        SpoilRow{"BodyLine", [](tvl::TMailData& d) { d.FBodyLines.add("\x85\x40"); }, ""},
        SpoilRow{"CcName", [](tvl::TMailData& d) { d.AddCc(kGaiji, "x@example.jp"); }, ""},
        SpoilRow{"AttachmentName", [](tvl::TMailData&) {}, "/tmp/\xC2\xA5.txt"}),  // ¥ has no form
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailCharset, Utf8CarriesUserDefinedCharactersAndMarksUndefinedPairs) {
    tvl::TMailData data = Sample();
    data.FSubject = kGaiji + "\x85\x40";
    auto texts = tvl::ConvertForMail(data, {});
    EXPECT_EQ(texts.Subject, "\xEE\x80\x80\xEF\xBF\xBD")
        << "a user-defined character arrives exactly; an undefined pair shows as one U+FFFD";
}

}  // namespace

/*
 * Checks the address lists of TMailMessage. The cases cover ReadAddressList splitting a field into
 * names and addresses, GetHeaderAddress agreeing with it, To and Cc fields rendered from
 * mailboxes, Bcc kept out of the header, the sorted and case-folded envelope list, round trips of
 * awkward names, and DisplayNamePhrase. The mailbox lists are the source: fields are written from
 * them and never read back into them.
 */
#include "mail/Recipients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mail/Encoders.h"
#include "mail/MailMessage.h"

namespace {

using ruzo::TMailbox;
using ruzo::TMailboxes;
using ruzo::TMailMessage;
using Strings = std::vector<std::string>;

// Brackets each entry, so an empty name or address still shows as "[]" and the number of entries
// stays visible.
std::string Names(const TMailboxes& mailboxes) {
    std::string names;
    for (const TMailbox& m : mailboxes) names += "[" + m.Name + "]";
    return names;
}

std::string Addresses(const TMailboxes& mailboxes) {
    std::string addresses;
    for (const TMailbox& m : mailboxes) addresses += "[" + m.Address + "]";
    return addresses;
}

struct ReadRow {
    const char* name;
    std::string value;
    std::string names;      // each in brackets
    std::string addresses;  // each in brackets
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class ReadAddressListTest : public testing::TestWithParam<ReadRow> {};

TEST_P(ReadAddressListTest, SplitsFieldIntoNamesAndAddresses) {
    const TMailboxes mailboxes = ruzo::ReadAddressList(GetParam().value);
    EXPECT_EQ(Names(mailboxes), GetParam().names);
    EXPECT_EQ(Addresses(mailboxes), GetParam().addresses);
}

TEST_P(ReadAddressListTest, AgreesWithHeaderAddressOfEachEntry) {
    TMailMessage message;
    message.FHeaderLines.add("To: " + GetParam().value);
    // The value goes through GetFieldValue first, so both readers see the same text.
    const TMailboxes mailboxes = ruzo::ReadAddressList(message.GetFieldValue("To"));
    // Runs one past the last entry, where GetHeaderAddress must return an empty string.
    for (std::size_t i = 0; i <= mailboxes.size(); ++i)
        EXPECT_EQ(message.GetHeaderAddress("To", static_cast<int>(i)),
                  i < mailboxes.size() ? mailboxes[i].Address : "")
            << i;
}

// In EncodedName the Q word turns into its raw bytes in the word's charset, without conversion.
// UndecodableWordStaysAsWritten is built with an explicit length because it holds a NUL byte.
// TrailingSeparator yields a last entry that is empty on both sides, and an empty field gives no
// entries at all.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadAddressListTest,
    testing::Values(
        ReadRow{"QuotedName", R"("Recipient Name" <a1@example.com>)", "[Recipient Name]",
                "[a1@example.com]"},
        ReadRow{"BareName", "Recipient Name <a1@example.com>", "[Recipient Name]",
                "[a1@example.com]"},
        ReadRow{"AngleOnly", "<a1@example.com>", "[]", "[a1@example.com]"},
        ReadRow{"AddressOnly", "a1@example.com", "[]", "[a1@example.com]"},
        ReadRow{"AddressOnlyLosesBlanks", "a1 @example.com", "[]", "[a1@example.com]"},
        ReadRow{"TextAfterAngleIgnored", "<a1@x>junk, <a2@x>", "[][]", "[a1@x][a2@x]"},
        ReadRow{"CommaInsideQuotes", R"("Office, Main" <a1@x>, <a2@x>)", "[Office, Main][]",
                "[a1@x][a2@x]"},
        ReadRow{"EncodedName", R"("=?ISO-2022-JP?Q?=83e=83X=83g?=" <a1@x>)",
                "[\x83\x65\x83\x58\x83\x67]", "[a1@x]"},
        ReadRow{"EscapesInsideQuotes", R"("a\"b; c\\" <a1@x>, <a2@x>)", R"([a"b; c\][])",
                "[a1@x][a2@x]"},
        ReadRow{"BlanksBetweenWordsDropped", "=?x?Q?A?= =?x?Q?B?= <a1@x>", "[AB]", "[a1@x]"},
        ReadRow{"TrailingSeparator", "a1@x,", "[][]", "[a1@x][]"},
        ReadRow{"SemicolonSeparates", R"(<a1@x>; "Dept; HQ" <a2@x>)", "[][Dept; HQ]",
                "[a1@x][a2@x]"},
        ReadRow{"QuotedTextInsideAnglesDropped", R"(<a1"junk"@x>)", "[]", "[a1@x]"},
        // A "U" word with a byte outside the uu alphabet does not decode: the name stays as
        // written instead of the reading failing.
        ReadRow{"UndecodableWordStaysAsWritten", std::string("[?=?\?u?\0?\?=[<", 13),
                std::string("[[?=?\?u?\0?\?=[]", 14), "[]"},
        ReadRow{"UndecodableWordBesideGoodEntry", "\"=?x?U?\x01?=\" <a1@x>, <a2@x>",
                "[=?x?U?\x01?=][]", "[a1@x][a2@x]"},
        ReadRow{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecipientsWrite, RendersEntriesIntoField) {
    TMailMessage message;
    message.ToList.AddNameAddress("", "a1@x");
    // A mailbox without a name is written as the angle brackets and address alone.
    EXPECT_EQ(message.GetFieldValue("To"), "<a1@x>");
    EXPECT_EQ(message.ToList.Count(), 1u);

    TMailMessage named;
    named.ToList.AddNameAddress("N1", "a1@x");
    named.ToList.AddNameAddress("  N2  ", "  a2@x ");
    // Cc gets its own header line, after To.
    named.CcList.AddNameAddress("", "c1@x");
    EXPECT_EQ(named.FHeaderLines.items(),
              (Strings{"To: N1 <a1@x>, N2 <a2@x>", "Cc: <c1@x>"}));
    // The mailboxes stay as given; the field and the envelope trim them.
    EXPECT_EQ(named.ToList.Mailboxes()[1], (TMailbox{"  N2  ", "  a2@x "}));
    EXPECT_EQ(named.EnvelopeRecipients(), (Strings{"a1@x", "a2@x", "c1@x"}));
}

TEST(RecipientsWrite, NonAsciiNameBecomesEncodedWord) {
    TMailMessage message;
    message.SetCharset("ISO-2022-JP");
    message.ToList.AddNameAddress("\x83\x65\x83\x58\x83\x67", "a1@x");
    message.ToList.AddNameAddress("\x1B$B%F%9%H\x1B(B", "a2@x");
    // Each non-ASCII name becomes its own B-encoded word labelled with the message charset,
    // whether or not its bytes include escape sequences.
    EXPECT_EQ(message.GetFieldValue("To"),
              "=?ISO-2022-JP?B?g2WDWINn?= <a1@x>, =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <a2@x>");
}

TEST(RecipientsWrite, BccNeverMakesAField) {
    TMailMessage message;
    message.ToList.AddNameAddress("", "a1@x");
    message.BccList.AddNameAddress("Hidden", "b1@x");
    // The Bcc list adds no header line, even though its entry has a name.
    EXPECT_EQ(message.FHeaderLines.items(), (Strings{"To: <a1@x>"}));
    EXPECT_EQ(message.EnvelopeRecipients(), (Strings{"a1@x", "b1@x"}));
}

// The mailboxes are the source: a field written by hand changes neither them nor the
// envelope, whatever its length, and the next addition writes the field from them again.
TEST(RecipientsWrite, FieldSetByHandIsNotReadBack) {
    TMailMessage message;
    message.ToList.AddNameAddress("", "a1@x");
    message.SetFieldValue("To", "<b2@y>");  // same length as «<a1@x>»
    EXPECT_EQ(message.EnvelopeRecipients(), (Strings{"a1@x"}));
    message.ToList.AddNameAddress("", "a3@x");
    EXPECT_EQ(message.GetFieldValue("To"), "<a1@x>, <a3@x>");
    EXPECT_EQ(message.EnvelopeRecipients(), (Strings{"a1@x", "a3@x"}));
}

TEST(RecipientsCount, MissingFieldAndClearedMessageAreEmpty) {
    TMailMessage message;
    EXPECT_EQ(message.BccList.Count(), 0u);
    EXPECT_TRUE(message.EnvelopeRecipients().empty());
    message.ToList.AddNameAddress("N", "a1@x");
    message.ToList.AddNameAddress("", "a2@x");
    message.BccList.AddNameAddress("", "b1@x");
    ASSERT_EQ(message.ToList.Count(), 2u);
    // Clearing empties every list, and the To field written next holds only the new address.
    message.ClearMessage();
    EXPECT_EQ(message.ToList.Count(), 0u);
    EXPECT_EQ(message.BccList.Count(), 0u);
    EXPECT_TRUE(message.EnvelopeRecipients().empty());
    message.ToList.AddNameAddress("", "a3@x");
    EXPECT_EQ(message.GetFieldValue("To"), "<a3@x>");
}

// RFC 5321 4.1.1.3: one RCPT TO per recipient. Sorted with letter case ignored; of addresses
// equal but for case the first added (To, then Cc, then Bcc) stays.
struct EnvelopeRow {
    const char* name;
    Strings to, cc, bcc;
    Strings envelope;
};

void PrintTo(const EnvelopeRow& row, std::ostream* os) { *os << row.name; }

class EnvelopeTest : public testing::TestWithParam<EnvelopeRow> {};

TEST_P(EnvelopeTest, SortedDistinctCaseIgnored) {
    TMailMessage message;
    // Only the To entries get a name.
    for (const std::string& a : GetParam().to) message.ToList.AddNameAddress("n", a);
    for (const std::string& a : GetParam().cc) message.CcList.AddNameAddress("", a);
    for (const std::string& a : GetParam().bcc) message.BccList.AddNameAddress("", a);
    EXPECT_EQ(message.EnvelopeRecipients(), GetParam().envelope);
}

// In FirstSpellingStays, "Z@x" from To beats "z@x" from Cc, and "y@x" from Cc beats "Y@X" from
// Bcc. The folded comparison then puts y before z. An empty address is kept and sorts first.
INSTANTIATE_TEST_SUITE_P(
    Lists, EnvelopeTest,
    testing::Values(
        EnvelopeRow{"SortedAcrossLists", {"c@x", "a@x"}, {"b@x"}, {}, {"a@x", "b@x", "c@x"}},
        EnvelopeRow{"FirstSpellingStays", {"Z@x"}, {"z@x", "y@x"}, {"Y@X"}, {"y@x", "Z@x"}},
        EnvelopeRow{"BlanksTrimmed", {"  a@x "}, {"a@x"}, {}, {"a@x"}},
        EnvelopeRow{"EmptyAddressKept", {""}, {"a@x"}, {}, {"", "a@x"}},
        // Only ASCII letters fold: «Ä» and «ä» in UTF-8 stay two recipients.
        EnvelopeRow{"OnlyAsciiFolds", {"\xC3\x84@x"}, {"\xC3\xA4@x"}, {},
                    {"\xC3\x84@x", "\xC3\xA4@x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that would end a quoted display name early, or split the list, must read back whole
// with the right address next to them.
struct NameRow {
    const char* label;
    const char* name;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << row.label; }

class RecipientsRoundTripTest : public testing::TestWithParam<NameRow> {};

// Reading the To field back must give the exact mailboxes, and the second address must sit at
// index 1. That fails if the first name split the list or swallowed the next entry.
TEST_P(RecipientsRoundTripTest, NameAndAddressesSurviveRereading) {
    TMailMessage message;
    message.SetCharset("ISO-2022-JP");
    message.ToList.AddNameAddress(GetParam().name, "a1@example.com");
    message.ToList.AddNameAddress("Second", "a2@example.com");
    // From gets the same name, so a single-mailbox field is checked too.
    message.PutFrom(GetParam().name, "a0@example.com");

    const TMailboxes read = ruzo::ReadAddressList(message.GetFieldValue("To"));
    EXPECT_EQ(read, message.ToList.Mailboxes());
    EXPECT_EQ(message.GetHeaderAddress("To", 1), "a2@example.com");
    EXPECT_EQ(message.GetFromAddress(), "a0@example.com");
    const TMailboxes from = ruzo::ReadAddressList(message.GetFieldValue("From"));
    ASSERT_EQ(from.size(), 1u) << message.GetFieldValue("From");
    EXPECT_EQ(from[0].Name, GetParam().name) << message.GetFieldValue("From");
}

// The Japanese row is non-ASCII, so it must travel as an encoded word and read back to the same
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Names, RecipientsRoundTripTest,
    testing::Values(NameRow{"DoubleQuote", R"(Taro "T" Yamada)"},
                    NameRow{"LoneQuote", R"(a"b)"},
                    NameRow{"Backslash", R"(C:\Users\taro)"},
                    NameRow{"Comma", "Yamada, Taro"},
                    NameRow{"Semicolon", "Dept; HQ"},
                    NameRow{"AngleBrackets", "<boss>"},
                    NameRow{"Japanese", "\x8e\x52\x93\x63 \x91\xbe\x98\x59"}),
    [](const auto& info) { return std::string(info.param.label); });

struct PhraseRow {
    const char* label;
    std::string name;
    std::string phrase;
};
void PrintTo(const PhraseRow& row, std::ostream* os) { *os << row.label; }

class DisplayNamePhraseTest : public testing::TestWithParam<PhraseRow> {};
// DisplayNamePhrase writes plain words when a reader takes them back unchanged. It quotes a name
// with specials or runs of blanks, and B-encodes one with non-ASCII bytes, controls, line breaks
// or encoded-word syntax.
TEST_P(DisplayNamePhraseTest, WrittenAsAReaderTakesItBack) {
    EXPECT_EQ(ruzo::DisplayNamePhrase(GetParam().name, "UTF-8"), GetParam().phrase);
}
// Text shaped like an encoded word is itself encoded, so reading it back yields the literal text
// rather than a decoded word.
INSTANTIATE_TEST_SUITE_P(
    , DisplayNamePhraseTest,
    testing::Values(
        PhraseRow{"AsciiWordsPlain", "Taro Yamada", "Taro Yamada"},
        PhraseRow{"SpecialsQuoted", "Yamada, T.", R"("Yamada, T.")"},
        PhraseRow{"QuoteAndBackslashEscaped", R"(a "b" \c)", R"("a \"b\" \\c")"},
        PhraseRow{"DoubleSpaceQuoted", "a  b", R"("a  b")"},
        PhraseRow{"NonAsciiEncoded", "\xE5\xA4\xAA", "=?UTF-8?B?5aSq?="},
        PhraseRow{"ControlCharacterEncoded", "a\tb", "=?UTF-8?B?YQli?="},
        PhraseRow{"LineBreakEncoded", "a\r\nb", "=?UTF-8?B?YQ0KYg==?="},
        PhraseRow{"WordLookalikeEncoded", "=?x?Q?A?=", "=?UTF-8?B?PT94P1E/QT89?="}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

/*
 * Checks that ComposeMessage turns a mail definition into a built message whose header order,
 * addresses, envelope, attachments and charset follow that definition. Each test starts from
 * Definition() and may add files written into a ScratchDir. It composes with
 * ruzo_test::FixedEnvironment so the Date field and the boundary can be predicted, then reads
 * fields, parts and encoded body back from the message. FieldNames strips the header to its field
 * names so that order can be compared without values.
 */
#include "delivery/Compose.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Exceptions.h"
#include "tests/mail/MessageFixtures.h"
#include "tests/support/ScratchDir.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono;

// The instant the fixed environment's clock is expected to report; the first test formats it with
// MailDateText and compares the result with the composed Date field.
const local_seconds kFixedNow = local_days{year{2026} / 12 / 9} + hours{16} + minutes{22};

// The Cc address repeats the second To address in another case, and the second body line starts
// with a dot; the tests check how both come out in the envelope and in the body.
tvl::TMailData Definition() {
    tvl::TMailData data;
    data.FFromName = "Sender";
    data.FFromAddress = "from@example.jp";
    data.FSubject = "Report";
    data.AddTo("Taro", "b@example.jp");
    data.AddTo("", "A@example.jp");
    data.AddCc("", "a@example.jp");
    data.FBodyLines.add("line 1");
    data.FBodyLines.add(".dot");
    return data;
}

// Names of the header fields, in order.
Strings FieldNames(const ruzo::TMailMessage& message) {
    Strings names;
    // A header line with no colon is kept whole: find returns npos, and substr then takes the rest
    // of the line.
    for (const std::string& line : message.FHeaderLines) names.push_back(line.substr(0, line.find(':')));
    return names;
}

// A named address is written as name plus bracketed address, an empty name leaves only the
// bracketed address, and recipients are joined with a comma and a space.
TEST(ComposeMessage, FieldsInTheirOrderAndTheDateFromTheEnvironmentsClock) {
    const auto message = tvl::ComposeMessage(Definition(), ruzo_test::FixedEnvironment());
    EXPECT_EQ(FieldNames(*message),
              (Strings{"Mime-Version", "X-Mailer", "Content-Transfer-Encoding", "Content-Type",
                       "Content-Disposition", "Content-Length", "From", "To", "Cc", "Subject",
                       "Date"}));
    EXPECT_EQ(message->GetFieldValue("Date"), ruzo::MailDateText(kFixedNow, 540));
    EXPECT_EQ(message->GetFieldValue("From"), "Sender <from@example.jp>");
    EXPECT_EQ(message->GetFieldValue("To"), "Taro <b@example.jp>, <A@example.jp>");
    EXPECT_EQ(message->GetFieldValue("Cc"), "<a@example.jp>");
    EXPECT_EQ(message->GetFieldValue("Content-Type"), "text/plain");
    // Each body line ends in CRLF, and the leading dot stays single in the composed body;
    // NeedRebuild being false shows the message comes back already built.
    EXPECT_EQ(message->FEncodedBody.bytes(), "line 1\r\n.dot\r\n");
    EXPECT_FALSE(message->NeedRebuild);
}

TEST(ComposeMessage, EnvelopeIsTheDistinctRecipientsSorted) {
    const auto message = tvl::ComposeMessage(Definition(), ruzo_test::FixedEnvironment());
    EXPECT_EQ(message->EnvelopeRecipients(), (Strings{"A@example.jp", "b@example.jp"}));
    EXPECT_EQ(message->GetFromAddress(), "from@example.jp");
}

TEST(ComposeMessage, AttachmentMakesAMixedMessageNamedAfterTheFile) {
    testutil::ScratchDir dir;
    tvl::TMailData data = Definition();
    data.FAttachFiles.push_back(dir.write("report.csv", "a,b\r\n"));
    // The environment is seeded with 0x1234ABCD, and the boundary below is expected to carry that
    // value in hex.
    const auto message = tvl::ComposeMessage(data, ruzo_test::FixedEnvironment({0x1234ABCD}));
    EXPECT_EQ(message->GetFieldValue("Content-Type"), "multipart/mixed");
    ASSERT_EQ(message->FAttachments.size(), 1u);
    EXPECT_EQ(message->FAttachments[0]->GetFieldValue("Content-Disposition"), "attachment");
    EXPECT_NE(message->FAttachments[0]->GetHeaderText().find(R"(filename="report.csv")"),
              std::string::npos)
        << message->FAttachments[0]->GetHeaderText();
    EXPECT_NE(ruzo_test::BodyText(*message).find("--boundary1234ABCD_mixed\r\n"), std::string::npos);
    // The file's contents are expected in base64 on their own line, right after the blank line
    // that ends the part header.
    EXPECT_NE(ruzo_test::BodyText(*message).find("\r\n\r\nYSxiDQo=\r\n"), std::string::npos);
}

// BCC= reaches the envelope and nothing else: no field, no name, in no part.
TEST(ComposeMessage, BccGoesToTheEnvelopeOnly) {
    tvl::TMailData data = Definition();
    data.AddBcc("Hidden", "audit@example.jp");
    const auto message = tvl::ComposeMessage(data, ruzo_test::FixedEnvironment());
    EXPECT_EQ(message->EnvelopeRecipients(),
              (Strings{"A@example.jp", "audit@example.jp", "b@example.jp"}));
    const std::string header = message->GetHeaderText();
    // Three checks cover the field name, the address and the display name, each searched in the
    // whole header text.
    EXPECT_EQ(header.find("Bcc"), std::string::npos) << header;
    EXPECT_EQ(header.find("audit"), std::string::npos) << header;
    EXPECT_EQ(header.find("Hidden"), std::string::npos) << header;
}

// The ATTACH= files first, in their order, then the caller's, each under its own name.
TEST(ComposeMessage, AttachmentsInOrderAttachLinesFirst) {
    testutil::ScratchDir dir;
    tvl::TMailData data = Definition();
    // The attach-line names are listed b before a, so the expected order shows that the list order
    // is kept rather than sorted.
    data.FAttachLines = {{"b.bin", dir.write("b.bin", "B"), 4}, {"a.bin", dir.write("a.bin", "A"), 5}};
    data.FAttachFiles = {dir.write("z.bin", "Z"), dir.write("c.bin", "C")};
    const auto message = tvl::ComposeMessage(data, ruzo_test::FixedEnvironment());
    std::vector<std::string> names;
    for (const ruzo::TMailPart* part : message->FAttachments)
        names.push_back(part->GetFieldParam("Content-Disposition", "filename"));
    EXPECT_EQ(names, (Strings{"b.bin", "a.bin", "z.bin", "c.bin"}));
}

// ① (NEC row 13) goes UTF-8 unless ISO-2022-JP is asked for; utf-8 is UTF-8 even for ASCII.
TEST(ComposeMessage, CharsetChoiceReachesTheMessage) {
    tvl::TMailData data = Definition();
    data.FSubject = "\x87\x40";
    using C = tvl::TCharsetChoice;
    // The lambda captures data by reference, so changing FSubject below changes what later calls
    // compose.
    auto charset = [&](C choice) {
        return tvl::ComposeMessage(data, ruzo_test::FixedEnvironment(), choice)
            ->GetFieldParam("Content-Type", "charset");
    };
    EXPECT_EQ(charset(C::Auto), "UTF-8");
    EXPECT_EQ(charset(C::Iso2022Jp), "ISO-2022-JP");
    data.FSubject = "Report";
    EXPECT_EQ(charset(C::Auto), "ISO-2022-JP");
    EXPECT_EQ(charset(C::Utf8), "UTF-8");
}

// The file is removed after it is listed, so opening it inside ComposeMessage fails with
// EFOpenError; no environment is passed here.
TEST(ComposeMessage, AttachmentGoneSinceItWasTakenRaisesOpenError) {
    testutil::ScratchDir dir;
    tvl::TMailData data = Definition();
    const std::string file = dir.write("gone.bin", "x");
    data.FAttachFiles.push_back(file);
    std::filesystem::remove(file);
    EXPECT_THROW(tvl::ComposeMessage(data), klv::EFOpenError);
}

}  // namespace

/*
 * Checks how TMailMessage builds its header and MIME tree from the calls a sender makes. The cases
 * are a worked example compared byte for byte, the shared structure table, boundary renewal on a
 * second rebuild, a lone attachment, a nameless attachment, a rebuild that is not needed, and
 * texts that must survive restructuring. FixedEnvironment supplies the numbers that end up in
 * boundaries and Message-IDs, so the expected text can be written out in full.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "MessageFixtures.h"
#include "mail/MailMessage.h"

namespace {

using ruzo::TMailMessage;
using ruzo::TMailPart;
using ruzo_test::FixedEnvironment;
using ruzo_test::Visible;
using Strings = std::vector<std::string>;

// Ends every line with CRLF, the last one included, as message text does.
std::string Lines(const Strings& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A message in the state the tests start from: cleared, with 7bit text encoding and the
// ISO-2022-JP charset.
class SendingRoadMessage : public TMailMessage {
public:
    explicit SendingRoadMessage(ruzo::TMailEnvironment environment = FixedEnvironment())
        : TMailMessage(std::move(environment)) {
        ClearMessage();
        SetTextEncoding(ruzo::et7Bit);
        SetCharset("ISO-2022-JP");
    }
};

class WorkedExample : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarvelle-rebuild-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Five bytes, so the attachment's base64 body is one short line.
        std::ofstream(dir_ / "data.bin", std::ios::binary) << "Hello";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The sending road's calls, in its order.
    void Compose(TMailMessage& message, bool attach) {
        using namespace std::chrono;
        message.PutTextPlain("Hello.\r\nSee the attached file.\r\n");
        message.PutFrom("Sender Name", "a0@example.com");
        message.ToList.AddNameAddress("Recipient Name", "a1@example.com");
        message.PutSubject("Report");
        message.PutDate(local_days{year{2026} / 12 / 9} + hours{16} + minutes{22});
        if (attach) message.AttachDiskFile(dir_ / "data.bin", "");
        // The Message-ID goes on after any rebuild, which is why it follows Content-Length in the
        // expected header.
        if (message.NeedRebuild) message.RebuildMessage();
        message.PutMessageId("192.0.2.1");
    }

    std::filesystem::path dir_;
};

TEST_F(WorkedExample, TextAndAttachmentByteForByte) {
    // The first number becomes the boundary "boundary0A1B2C3D_mixed", and the other two appear in
    // the Message-ID, as the expected header shows.
    SendingRoadMessage message(FixedEnvironment({0x0A1B2C3D, 0x4F2A91C, 0x1B7E03}));
    Compose(message, true);

    // In the multipart form, Content-Transfer-Encoding and Content-Disposition move into the
    // parts. The top header keeps Content-Type with the boundary and the Content-Length of the
    // whole body.
    const Strings header{
        "Mime-Version: 1.0",
        "X-Mailer: Ruzo 1.10 https://tarvelle.example/",
        "From: Sender Name <a0@example.com>",
        "To: Recipient Name <a1@example.com>",
        "Subject: Report",
        "Date: Wed, 09 Dec 2026 16:22:00 +0900",
        R"(Content-Type: multipart/mixed; boundary="boundary0A1B2C3D_mixed")",
        "Content-Length: 474",
        "Message-ID: <20261209162200.4F2A91C.1B7E03@192.0.2.1>",
    };
    // The text part's Content-Length of 32 is "Hello." plus CRLF (8) and the second line plus CRLF
    // (24). The attachment's 10 is the eight base64 characters of "Hello" plus CRLF.
    const std::string body = Lines({
        "This is a multipart message in mime format.",
        "",
        "--boundary0A1B2C3D_mixed",
        "Content-Transfer-Encoding: 7bit",
        R"(Content-Type: text/plain; charset="ISO-2022-JP")",
        "Content-Disposition: inline",
        "Content-Length: 32",
        "",
        "Hello.",
        "See the attached file.",
        "",
        "--boundary0A1B2C3D_mixed",
        "Content-Transfer-Encoding: base64",
        R"(Content-Type: application/octet-stream; name="data.bin")",
        R"(Content-Disposition: attachment; filename="data.bin")",
        "Content-Length: 10",
        "",
        "SGVsbG8=",
        "",
        "--boundary0A1B2C3D_mixed--",
    });
    EXPECT_EQ(message.FHeaderLines.items(), header);
    EXPECT_EQ(body.size(), 474u);
    EXPECT_EQ(message.BodySize(), 474u);
    EXPECT_EQ(ruzo_test::BodyText(message), body) << Visible(ruzo_test::BodyText(message));
    EXPECT_EQ(ruzo_test::FullText(message), Lines(header) + "\r\n" + body);
    // A completed rebuild clears the flag.
    EXPECT_FALSE(message.NeedRebuild);
}

TEST_F(WorkedExample, WithoutAttachmentStaysSinglePart) {
    // No boundary is made here, so both numbers go to the Message-ID.
    SendingRoadMessage message(FixedEnvironment({0x4F2A91C, 0x1B7E03}));
    Compose(message, false);
    // With a single part, the text's own fields sit in the top header ahead of From, and no
    // boundary appears.
    EXPECT_EQ(message.FHeaderLines.items(),
              (Strings{"Mime-Version: 1.0", "X-Mailer: Ruzo 1.10 https://tarvelle.example/",
                       "Content-Transfer-Encoding: 7bit",
                       R"(Content-Type: text/plain; charset="ISO-2022-JP")",
                       "Content-Disposition: inline", "Content-Length: 32",
                       "From: Sender Name <a0@example.com>",
                       "To: Recipient Name <a1@example.com>", "Subject: Report",
                       "Date: Wed, 09 Dec 2026 16:22:00 +0900",
                       "Message-ID: <20261209162200.4F2A91C.1B7E03@192.0.2.1>"}));
    EXPECT_EQ(ruzo_test::BodyText(message), "Hello.\r\nSee the attached file.\r\n");
}

// Every part's boundary line uses its parent's current boundary, every leaf's Content-Length
// counts its encoded body, and a nested container has nothing but its Content-Type.
void ExpectConsistentTree(const TMailPart& container) {
    // Recurses into nested containers, and each level checks its children against its own boundary
    // and against itself as their parent.
    std::string boundary = container.GetBoundaryParam();
    for (const auto& sub : container.FSubParts) {
        EXPECT_EQ(sub->FParentBoundary, boundary);
        EXPECT_EQ(sub->FParentPart, &container);
        if (sub->FSubParts.empty()) {
            EXPECT_EQ(sub->GetFieldValue("Content-Length"),
                      std::to_string(sub->EncodedSize()));
        } else {
            // A nested container carries no Content-Length; only leaves are measured.
            ASSERT_EQ(sub->FHeaderLines.size(), 1u) << ruzo_test::Describe(*sub);
            EXPECT_TRUE(sub->FHeaderLines[0].starts_with("Content-Type: multipart/"));
            ExpectConsistentTree(*sub);
        }
    }
}

class StructureTest : public testing::TestWithParam<ruzo_test::StructureRow> {};

TEST_P(StructureTest, ContentGivesItsContainers) {
    SendingRoadMessage message;
    const testutil::ScratchDir dir;
    // The steps come from the shared StructureRows table, which also feeds the parser test, and
    // Describe must render the built tree as the row's structure string.
    ruzo_test::Compose(message, GetParam().steps, dir);
    EXPECT_EQ(ruzo_test::Describe(message), GetParam().structure);
    const std::string body = ruzo_test::BodyText(message);
    EXPECT_EQ(message.GetFieldValue("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(message.BodySize(), body.size());
    ExpectConsistentTree(message);
    bool multipart = !message.FSubParts.empty();
    // Only a multipart body starts with the preamble sentence.
    EXPECT_EQ(body.starts_with("This is a multipart message"), multipart);
}

INSTANTIATE_TEST_SUITE_P(, StructureTest, testing::ValuesIn(ruzo_test::StructureRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rebuild, SecondAttachmentRenewsTheBoundary) {
    // Each rebuild's boundary takes one number: the first rebuild takes 0x11111111 and the second
    // 0x22222222.
    SendingRoadMessage message(FixedEnvironment({0x11111111, 0x22222222}));
    const testutil::ScratchDir dir;
    ruzo_test::Compose(message, "TA", dir);
    std::string first = message.GetBoundaryParam();
    ASSERT_EQ(first, "boundary11111111_mixed");
    ruzo_test::Compose(message, "A", dir);
    EXPECT_EQ(message.GetBoundaryParam(), "boundary22222222_mixed");
    const std::string body = ruzo_test::BodyText(message);
    // Rebuilding replaces the old body whole, so the first boundary must not appear anywhere.
    EXPECT_EQ(body.find(first), std::string::npos) << "the earlier body must be discarded";
    std::size_t lines = 0;
    // Counts each CRLF followed by the boundary's dash line. Searching from one past each hit
    // finds the next one without counting any twice.
    for (std::size_t at = body.find("\r\n--boundary22222222_mixed"); at != std::string::npos;
         at = body.find("\r\n--boundary22222222_mixed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u);  // three parts and the closing line
    EXPECT_TRUE(body.ends_with("\r\n--boundary22222222_mixed--\r\n"));
}

TEST(Rebuild, SingleAttachmentCarriesItsFieldsWithoutPreamble) {
    SendingRoadMessage message;
    const testutil::ScratchDir dir;
    ruzo_test::Compose(message, "A", dir);
    // With one attachment and no text, the message itself is the attachment. Its fields go on the
    // top header, and the body holds only the encoded file.
    EXPECT_EQ(message.GetFieldValue("Content-Disposition"), "attachment");
    EXPECT_EQ(message.GetFieldParam("Content-Disposition", "filename"), "report0.pdf");
    EXPECT_EQ(message.GetFieldParam("Content-Type", "name"), "report0.pdf");
    EXPECT_EQ(message.GetFieldValue("Content-Transfer-Encoding"), "base64");
    // The file's bytes in base64, and nothing before them.
    EXPECT_EQ(ruzo_test::BodyText(message),
              "ACVKb5S53gMoTXKXvOEGK1B1mr/kCS5TeJ3C5wwxVnugxeoPNFl+o8jtEjdcgabL8BU6X4SpzvMY\r\n"
              "PWKH\r\n");
}

// An attachment the message carries itself, without a name, is named when a text joins it.
TEST(Rebuild, NamelessAttachmentGetsAMadeUpName) {
    SendingRoadMessage message;
    message.SetFieldValue("Content-Type", "application/pdf");
    message.FEncodedBody.assign("JVBERg==\r\n");
    // The message lists itself as its own attachment, with a PDF type and a body but no name.
    // Adding the text and rebuilding moves the attachment into a separate part.
    message.FAttachments.push_back(&message);
    message.PutTextPlain("text");
    message.RebuildMessage();
    ASSERT_EQ(message.FAttachments.size(), 1u);
    const TMailPart& part = *message.FAttachments[0];
    // The made-up name uses index 0 and a suffix that agrees with the Content-Type.
    EXPECT_EQ(part.GetFieldParam("Content-Type", "name"), "file_0.pdf");
    EXPECT_EQ(part.GetFieldParam("Content-Disposition", "filename"), "file_0.pdf");
}

TEST(Rebuild, DoesNothingWhenNotNeeded) {
    SendingRoadMessage message;
    const testutil::ScratchDir dir;
    ruzo_test::Compose(message, "TA", dir);
    ASSERT_FALSE(message.NeedRebuild);
    Strings header = message.FHeaderLines.items();
    // With NeedRebuild false the header stays as built, so the old Content-Length remains even
    // though the part's body changed.
    message.FSubParts.Parts(0)->FEncodedBody.assign("changed");
    message.RebuildMessage();
    // The Content-Length is not measured again.
    EXPECT_EQ(message.FHeaderLines.items(), header);
}

// A text sent as 7bit must arrive as given after attachments force it to be re-encoded.
struct BodyRow {
    const char* name;
    std::string text;
};

void PrintTo(const BodyRow& row, std::ostream* os) { *os << row.name; }

class TextSurvivesRestructureTest : public testing::TestWithParam<BodyRow> {};

TEST_P(TextSurvivesRestructureTest, BytesUnchangedAfterAttachments) {
    SendingRoadMessage message;
    message.PutTextPlain(GetParam().text);
    const testutil::ScratchDir dir;
    // Attachments added after the text restructure the message. The text part's encoded body must
    // still equal the given bytes, with none of its "=" sequences read as escapes or soft breaks.
    ruzo_test::Compose(message, "ARA", dir);
    const TMailPart& text = *message.FTextPlainPart;
    EXPECT_EQ(text.FEncodedBody.bytes(), GetParam().text) << Visible(text.FEncodedBody.bytes());
    EXPECT_EQ(text.GetFieldValue("Content-Length"), std::to_string(GetParam().text.size()));
    // The text must stand whole between the blank line that ends its part header and the CRLF
    // before the next boundary line.
    EXPECT_NE(ruzo_test::BodyText(message).find("\r\n\r\n" + GetParam().text + "\r\n--"),
              std::string::npos);
}

// Each row holds an "=" that a quoted-printable reader would turn into something else: a hex-like
// pair, an "=" before CRLF, or a final "=".
INSTANTIATE_TEST_SUITE_P(
    Bodies, TextSurvivesRestructureTest,
    testing::Values(BodyRow{"HexEscapeLookalike", "count=12 and =41\r\n"},
                    BodyRow{"ControlEscapeLookalike", "=0B=0D=0A\r\n"},
                    BodyRow{"LineEndingInEquals", "first line=\r\nsecond line\r\n"},
                    BodyRow{"FinalEquals", "a=b="},
                    // ISO-2022-JP: JIS row 0x3D characters are written with "=" bytes.
                    BodyRow{"Iso2022JpWithEqualsBytes",
                            "\x1b$B=P=q=i=\"\x1b(B=3D\r\n\x1b$B$3$s$K$A$O\x1b(B\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

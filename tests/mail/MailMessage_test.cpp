/*
 * Exercises TMailMessage, a message that is also the root part of its own part tree: header field
 * setters, the plain text part, disk attachments and rebuilding. Most cases use JapaneseMessage
 * with FixedEnvironment, so dates, zone offsets and random draws are fixed and the expected header
 * lines can be written out in full. The attachment cases show the order of calls a caller needs:
 * AttachDiskFile records a file, RebuildMessage settles the header lines, and WriteBody reads a
 * regular file only when the body is written, checking it against the lengths announced when it
 * was attached.
 */
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "MessageFixtures.h"
#include "support/Exceptions.h"

namespace {

using ruzo::TMailMessage;
using ruzo_test::FixedEnvironment;
using ruzo_test::Visible;
using Strings = std::vector<std::string>;

const std::string kJisName = "\x1B$B%F%9%H\x1B(B";  // three katakana in ISO-2022-JP

// The settings of the sending road.
class JapaneseMessage : public TMailMessage {
public:
    // Defaults to the fixed environment so dates and identifiers are repeatable; tests that need
    // scripted draws pass their own.
    explicit JapaneseMessage(ruzo::TMailEnvironment environment = FixedEnvironment())
        : TMailMessage(std::move(environment)) {
        // Overrides the iso-8859-1 and quoted-printable defaults checked in the first test.
        SetCharset("ISO-2022-JP");
        SetTextEncoding(ruzo::et7Bit);
    }
};

TEST(MailMessage, NewMessageIsEmptyWithDefaults) {
    TMailMessage message;
    EXPECT_EQ(message.Charset(), "iso-8859-1");
    EXPECT_EQ(message.TextEncoding(), ruzo::etQuotedPrintable);
    EXPECT_TRUE(message.FHeaderLines.empty());
    EXPECT_TRUE(message.FEncodedBody.empty());
    EXPECT_FALSE(message.NeedRebuild);
    // A new message points its message pointer back at itself.
    EXPECT_EQ(message.FMessage, &message);
}

TEST(MailMessage, PutFromWritesNameAndAddressOrRemovesField) {
    JapaneseMessage message;
    message.PutFrom("", "a0@x");
    // An empty display name gives the address alone, in angle brackets.
    EXPECT_EQ(message.FHeaderLines.items(), Strings{"From: <a0@x>"});
    message.PutFrom("Sender Name", "a0@x");
    EXPECT_EQ(message.FHeaderLines.items(), Strings{"From: Sender Name <a0@x>"});
    message.PutFrom("Sender, Name", "a0@x");
    // A comma would split the address list, so a name containing one is quoted.
    EXPECT_EQ(message.FHeaderLines.items(), Strings{R"(From: "Sender, Name" <a0@x>)"});
    message.PutFrom(kJisName, "a0@x");
    // A name with escape bytes is sent as a base64 encoded word in the message's charset.
    EXPECT_EQ(message.FHeaderLines.items(),
              Strings{"From: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <a0@x>"});
    // An empty address removes the From field entirely, whatever the name.
    message.PutFrom("Sender Name", "");
    EXPECT_TRUE(message.FHeaderLines.empty());
}

TEST(MailMessage, PutSubjectEncodesOnlyWhenNeeded) {
    JapaneseMessage message;
    message.PutSubject("Weekly report");
    // Plain ASCII is stored unchanged; only the non-ASCII subject becomes an encoded word.
    EXPECT_EQ(message.GetFieldValue("Subject"), "Weekly report");
    message.PutSubject(kJisName);
    EXPECT_EQ(message.FHeaderLines.items(), Strings{"Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="});
    message.PutSubject("");
    EXPECT_TRUE(message.FHeaderLines.empty());
}

TEST(MailMessage, PutDateUsesTheZoneOfTheEnvironment) {
    JapaneseMessage message;
    using namespace std::chrono;
    message.PutDate(local_days{year{2026} / 12 / 9} + hours{16} + minutes{22});
    // The environment's zone gives +0900, and seconds not passed are written as zero.
    EXPECT_EQ(message.GetFieldValue("Date"), "Wed, 09 Dec 2026 16:22:00 +0900");
}

TEST(MailMessage, PutMessageIdReplacesOneFieldInPlace) {
    // Draws are consumed two per identifier: the first pair forms the first Message-ID and the
    // second pair its replacement.
    JapaneseMessage message(FixedEnvironment({0x4F2A91C, 0x1B7E03, 0, 0xFFFFFFFF}));
    message.PutMessageId("192.0.2.1");
    message.PutSubject("after");
    // The identifier is the environment's local time as yyyymmddhhmmss, then two draws in hex
    // without leading zeros, then the host; ASSERT is used because the second half depends on this
    // index.
    ASSERT_EQ(message.FHeaderLines[0], "Message-ID: <20261209162200.4F2A91C.1B7E03@192.0.2.1>");
    message.PutMessageId("192.0.2.1");
    // Replacing keeps the field at index 0, ahead of Subject, and the draw 0 appears as a single
    // "0".
    EXPECT_EQ(message.FHeaderLines.items(),
              (Strings{"Message-ID: <20261209162200.0.FFFFFFFF@192.0.2.1>", "Subject: after"}));
}

TEST(MailMessage, PutMessageIdWritesIpv6AsDomainLiteral) {
    JapaneseMessage message(FixedEnvironment({1, 2, 3, 4}));
    message.PutMessageId("::1");
    // A bare IPv6 address is wrapped as a domain literal, while one already bracketed is kept as
    // given.
    EXPECT_EQ(message.GetFieldValue("Message-ID"), "<20261209162200.1.2@[IPv6:::1]>");
    message.PutMessageId("[IPv6:2001:db8::5]");
    EXPECT_EQ(message.GetFieldValue("Message-ID"), "<20261209162200.3.4@[IPv6:2001:db8::5]>");
}

struct AddressRow {
    const char* name;
    const char* field;  // nullptr: no field
    int index;
    const char* address;
};

void PrintTo(const AddressRow& row, std::ostream* os) { *os << row.name; }

class HeaderAddressTest : public testing::TestWithParam<AddressRow> {};

TEST_P(HeaderAddressTest, TakesTheEntrysAddress) {
    TMailMessage message;
    // Only rows with a field get a From line; GetHeaderAddress returns an empty text for a missing
    // field or for an index past the last entry.
    if (GetParam().field) message.FHeaderLines.add(std::string("From: ") + GetParam().field);
    EXPECT_EQ(message.GetHeaderAddress("From", GetParam().index), GetParam().address);
}

// The quoted comma in SecondEntryPastQuotedComma does not split entries, so index 1 is c2@x.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderAddressTest,
    testing::Values(AddressRow{"QuotedName", R"("Sender" <a0@x>)", 0, "a0@x"},
                    AddressRow{"AngleOnly", "<a0@x>", 0, "a0@x"},
                    AddressRow{"BareAddress", "a0@x", 0, "a0@x"},
                    AddressRow{"NoField", nullptr, 0, ""},
                    AddressRow{"SecondEntryPastQuotedComma", R"("A, B" <a1@x>, c2@x)", 1, "c2@x"},
                    AddressRow{"IndexPastLastEntry", "<a1@x>", 1, ""},
                    AddressRow{"EncodedNameWithQuotes", R"("=?x?Q?=22?=" <a0@x>)", 0, "a0@x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailMessage, PutTextPlainMakesTheMessageItsTextPart) {
    JapaneseMessage message;
    // Cleared first, to show that PutTextPlain builds its part from an empty message.
    message.ClearMessage();
    message.PutTextPlain("Hello.\r\n");
    // Content-Length 8 counts the stored body "Hello.\r\n": six characters plus CR and LF.
    EXPECT_EQ(message.FHeaderLines.items(),
              (Strings{"Mime-Version: 1.0", "X-Mailer: Ruzo 1.10 https://tarvelle.example/",
                       "Content-Transfer-Encoding: 7bit",
                       R"(Content-Type: text/plain; charset="ISO-2022-JP")",
                       "Content-Disposition: inline", "Content-Length: 8"}));
    EXPECT_EQ(message.FEncodedBody.bytes(), "Hello.\r\n");
    // With no attachment the message itself is the text part, and the change marks it for rebuild.
    EXPECT_EQ(message.FTextPlainPart, &message);
    EXPECT_TRUE(message.NeedRebuild);

    // Set again: the same part, refilled in place.
    message.PutSubject("s");
    message.PutTextPlain("");
    // Refilling keeps the six text-part lines in place, so Subject, added after them, stays at
    // index 6 while the length becomes 0.
    EXPECT_EQ(message.FHeaderLines[5], "Content-Length: 0");
    EXPECT_EQ(message.FHeaderLines[6], "Subject: s");
    EXPECT_TRUE(message.FEncodedBody.empty());
    EXPECT_TRUE(message.FSubParts.empty());
}

struct BreakRow {
    const char* name;
    std::string text;
    std::string stored;
};

void PrintTo(const BreakRow& row, std::ostream* os) { *os << row.name; }

class LineBreakTest : public testing::TestWithParam<BreakRow> {};

TEST_P(LineBreakTest, TextIsStoredWithCrLf) {
    JapaneseMessage message;
    // A lone LF, a lone CR and each LF of an LF CR pair become CR LF, while existing CR LF pairs
    // are kept as they are.
    message.PutTextPlain(GetParam().text);
    EXPECT_EQ(message.FEncodedBody.bytes(), GetParam().stored)
        << Visible(message.FEncodedBody.bytes());
}

// An LF followed by a CR is not one break, so it becomes two CR LF breaks; the non-ASCII byte
// pairs around a break pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Breaks, LineBreakTest,
    testing::Values(BreakRow{"CrLfKept", "a\r\nb\r\n", "a\r\nb\r\n"},
                    BreakRow{"LoneLf", "a\nb\n", "a\r\nb\r\n"},
                    BreakRow{"LoneCr", "a\rb", "a\r\nb"},
                    BreakRow{"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb"},
                    BreakRow{"DoubleByteKeptWhole", "\x83\x5c\n\x95\x5c", "\x83\x5c\r\n\x95\x5c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailMessage, ClearMessageKeepsSettingsAndEmptiesEverythingElse) {
    JapaneseMessage message;
    message.PutTextPlain("text");
    // Addresses in ToList are among the things ClearMessage empties.
    message.ToList.AddNameAddress("", "a1@x");
    const testutil::ScratchDir dir;
    message.AttachDiskFile(dir.write("a.bin", "abc"), "");
    // Attaching gives the message subparts, checked here so the clear below has something to
    // remove.
    ASSERT_FALSE(message.FSubParts.empty());

    message.ClearMessage();
    // Charset and text encoding survive the clear, while addresses, header lines, parts,
    // attachments and the text-part and container pointers do not.
    EXPECT_EQ(message.Charset(), "ISO-2022-JP");
    EXPECT_EQ(message.TextEncoding(), ruzo::et7Bit);
    EXPECT_EQ(message.ToList.Count(), 0u);
    EXPECT_TRUE(message.FHeaderLines.empty());
    EXPECT_TRUE(message.FSubParts.empty());
    EXPECT_TRUE(message.FAttachments.empty());
    EXPECT_EQ(message.FTextPlainPart, nullptr);
    EXPECT_EQ(message.FMixedContainer, nullptr);
    EXPECT_FALSE(message.NeedRebuild);
    // Usable again from scratch.
    message.PutTextPlain("again");
    EXPECT_EQ(message.FTextPlainPart, &message);
}

TEST(MailMessage, AttachDiskFileErrorLeavesMessageUnchanged) {
    JapaneseMessage message;
    message.PutTextPlain("text");
    // Rebuilt first so NeedRebuild is false and the header is settled, which makes any change by
    // the failed attach visible.
    message.RebuildMessage();
    Strings before = message.FHeaderLines.items();
    std::string missing = (std::filesystem::temp_directory_path() / "tarvelle-no-such-file.bin");
    // A path that does not exist throws EFOpenError, and the header lines compared below are left
    // as they were.
    EXPECT_THROW(message.AttachDiskFile(missing, ""), klv::EFOpenError);
    EXPECT_EQ(message.FHeaderLines.items(), before);
    EXPECT_EQ(message.FTextPlainPart, &message);
    EXPECT_FALSE(message.NeedRebuild);
}

TEST(MailMessage, AttachDiskFileTakesTypeFromPathAndNameAsGiven) {
    const testutil::ScratchDir dir;
    JapaneseMessage message;
    // The third argument is the name in the message's charset and the fourth is the same name in
    // UTF-8.
    message.AttachDiskFile(dir.write("a.pdf", "%PDF"), "", kJisName + ".pdf",
                           "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.pdf");
    // application/pdf comes from the path's .pdf extension, since the type argument is empty.
    EXPECT_EQ(message.GetFieldValue("Content-Type"), "application/pdf");
    // name= in the message's charset for readers that know only that form; filename* in UTF-8.
    EXPECT_EQ(message.GetFieldParam("Content-Type", "name"),
              "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhCLnBkZg==?=");
    EXPECT_EQ(message.GetFieldParam("Content-Disposition", "filename*"),
              "UTF-8''%E3%83%86%E3%82%B9%E3%83%88.pdf");
    // With filename* present, no plain filename parameter is written.
    EXPECT_EQ(message.GetFieldParam("Content-Disposition", "filename"), "");
    EXPECT_EQ(ruzo_test::BodyText(message), "JVBERg==\r\n");
}

// A regular file stays on disk: its lengths come from its size, and its bytes are read when
// the body is written, so the same message can be written again.
TEST(MailMessage, AttachedFileIsReadWhenTheBodyIsWritten) {
    const testutil::ScratchDir dir;
    JapaneseMessage message;
    // 58 bytes make 20 base64 groups, or 80 characters: one 76-character line of 19 groups and a
    // 4-character last line, each ending in CR LF, so 76+2+4+2 = 84.
    message.AttachDiskFile(dir.write("a.bin", std::string(58, 'a')), "");
    message.RebuildMessage();
    // After rebuilding, nothing of the file is held in the decoded body.
    EXPECT_TRUE(message.FDecodedBody.empty());
    EXPECT_EQ(message.GetFieldValue("Content-Length"), "84");
    EXPECT_EQ(message.BodySize(), 84u);
    std::string lines;
    for (int i = 0; i < 19; ++i) lines += "YWFh";
    lines += "\r\nYQ==\r\n";
    EXPECT_EQ(ruzo_test::BodyText(message), lines);
    // Writing the body twice gives the same text, because the file is read again each time.
    EXPECT_EQ(ruzo_test::BodyText(message), lines);
}

// A pipe has no size until it is read: it is read whole when attached.
TEST(MailMessage, PipeIsReadWhenAttached) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "Hello", 5), 5);
    ::close(ends[1]);
    JapaneseMessage message;
    message.AttachDiskFile("/dev/fd/" + std::to_string(ends[0]), "", "data.bin");
    ::close(ends[0]);
    message.RebuildMessage();
    // "Hello" is five bytes, which makes 8 base64 characters plus CR LF, so 10.
    EXPECT_EQ(message.GetFieldValue("Content-Length"), "10");
    EXPECT_EQ(ruzo_test::BodyText(message), "SGVsbG8=\r\n");
}

// The lengths announced before the data are those of the file when it was attached; a file
// that is shorter or longer when it is read stops the writing before its last line.
TEST(MailMessage, FileChangedAfterAttachingStopsTheBody) {
    // 114 bytes fill 38 groups, 152 characters, exactly two 76-character lines; the 100-byte case
    // is shorter and the 115-byte case is one byte longer.
    for (const std::string& now : {std::string(100, 'a'), std::string(114, 'a'), std::string(115, 'a')}) {
        SCOPED_TRACE(std::to_string(now.size()) + " bytes when written");
        const testutil::ScratchDir dir;
        JapaneseMessage message;
        message.AttachDiskFile(dir.write("a.bin", std::string(114, 'a')), "");
        dir.write("a.bin", now);
        if (now.size() == 114) {
            // When the size still matches, the whole body comes out at the announced length.
            EXPECT_EQ(ruzo_test::BodyText(message).size(), message.BodySize());
            continue;
        }
        std::string body;
        try {
            // WriteBody throws EFileChanged, naming the file and both sizes, rather than handing
            // out a body that disagrees with the header.
            message.WriteBody([&body](std::string_view piece) {
                body += piece;
                return true;
            });
            ADD_FAILURE() << "no error";
        } catch (const klv::EFileChanged& e) {
            EXPECT_NE(std::string(e.what()).find("a.bin: file changed while it was being sent (114 bytes "
                                                 "when the message was composed, " +
                                                 std::to_string(now.size()) + " now)"),
                      std::string::npos)
                << e.what();
        }
        // Writing stops before the announced length, so the last line is never handed out.
        EXPECT_LT(body.size(), message.BodySize());
    }
}

TEST(MailMessage, AttachmentHeaderLinesInTheirOrder) {
    JapaneseMessage message;
    const testutil::ScratchDir dir;
    message.AttachDiskFile(dir.write("data.bin", "Hello"), "");
    message.RebuildMessage();
    // The attachment's lines come in the same order as the text part's: MIME version and mailer,
    // encoding, type with name, disposition, length.
    EXPECT_EQ(message.FHeaderLines.items(),
              (Strings{"Mime-Version: 1.0", "X-Mailer: Ruzo 1.10 https://tarvelle.example/",
                       "Content-Transfer-Encoding: base64",
                       R"(Content-Type: application/octet-stream; name="data.bin")",
                       R"(Content-Disposition: attachment; filename="data.bin")",
                       "Content-Length: 10"}));
    EXPECT_EQ(ruzo_test::BodyText(message), "SGVsbG8=\r\n");
}

TEST(MailMessage, AsciiFileNameWithQuoteIsQuotedWithEscapes) {
    JapaneseMessage message;
    const testutil::ScratchDir dir;
    // The file name holds quotes and a backslash; in both parameters each of them is escaped with
    // a backslash inside the quotes.
    message.AttachDiskFile(dir.write(R"(say "hi"; \ok.txt)", "x"), "text/plain");
    EXPECT_EQ(message.GetFieldParam("Content-Type", "name"), R"(say \"hi\"; \\ok.txt)");
    EXPECT_EQ(message.GetFieldParam("Content-Disposition", "filename"),
              R"(say \"hi\"; \\ok.txt)");
    // GetFieldValue gives the value without its parameters.
    EXPECT_EQ(message.GetFieldValue("Content-Disposition"), "attachment");
}

}  // namespace

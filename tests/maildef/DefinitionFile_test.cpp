/*
 * Checks how TMailData loads and saves mail definition files: line ends, keys and their values,
 * recipient and sender forms, the SMTP= line and its errors, where connection settings, BCC= and
 * ATTACH= count, which encoding a file is read in, and what a save writes back. Most tests write
 * bytes into a ScratchDir, load them into a fresh record and compare Describe's one-line summary
 * with an expected text, so a row lists only the fields that differ from a fresh record. Save
 * tests compare the written file byte for byte, and round trips load the saved file again. The
 * last section covers warnings for keys after the body and ReplaceBody.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include <ostream>

#include "maildef/MailData.h"
#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"
#include "tests/support/ScratchDir.h"

namespace {

using testutil::ScratchDir;
using namespace std::string_literals;

// Turns UTF-8 text into Windows-31J bytes, so a row can hold what a Windows-31J file contains
// while the literals in this file stay UTF-8.
std::string W(const std::string& utf8) { return klv::Windows31JFromUtf8(utf8); }

// The record as text, fields left at their initial values omitted: entries as [name|address],
// body lines as [line].
std::string Describe(const tvl::TMailData& d) {
    // A fresh record gives ":0", the initial form that field() skips; an empty server with port 25
    // still shows as ":25".
    std::string smtp = d.FSMTPServer + ":" + std::to_string(d.FSMTPPort);
    std::string to, cc, bcc, attach, body;
    for (std::size_t i = 0; i < d.BccCount(); ++i)
        bcc += "[" + d.BccName(i) + "|" + d.BccAddress(i) + "]";
    for (const tvl::TAttachLine& line : d.FAttachLines)
        attach += "[" + line.Value + "|" + std::to_string(line.Line) + "]";
    for (std::size_t i = 0; i < d.ToCount(); ++i)
        to += "[" + d.ToName(i) + "|" + d.ToAddress(i) + "]";
    for (std::size_t i = 0; i < d.CcCount(); ++i)
        cc += "[" + d.CcName(i) + "|" + d.CcAddress(i) + "]";
    // The sender is always bracketed, so its initial form is "[|]" rather than empty.
    std::string from = "[" + d.FFromName + "|" + d.FFromAddress + "]";
    for (const std::string& line : d.FBodyLines) body += "[" + line + "]";
    std::string r;
    // Appends "key value" after a "; " unless the value equals its initial form; the calls below,
    // not the file, fix the order of the summary: smtp, to, cc, bcc, from, subject, the settings,
    // attach, body.
    auto field = [&r](const char* key, const std::string& value, const char* initial) {
        if (value == initial) return;
        if (!r.empty()) r += "; ";
        r += std::string(key) + " " + value;
    };
    field("smtp", smtp, ":0");
    field("to", to, "");
    field("cc", cc, "");
    field("bcc", bcc, "");
    field("from", from, "[|]");
    field("subject", d.FSubject, "");
    field("security", d.FSettings.Security, "");
    field("cafile", d.FSettings.CaFile, "");
    field("fingerprint", d.FSettings.Fingerprint, "");
    field("user", d.FSettings.User, "");
    field("auth", d.FSettings.Auth, "");
    field("helo", d.FSettings.Helo, "");
    field("attach", attach, "");
    field("body", body, "");
    return r;
}

// Each call gets its own scratch folder and a fresh record, so rows cannot see one another's files
// or fields.
std::string Load(const std::string& bytes) {
    ScratchDir dir;
    tvl::TMailData data;
    data.LoadDefinition(dir.write("mail.def", bytes));
    return Describe(data);
}

struct LoadCase {
    const char* name;
    std::string file;
    std::string fields;
};

// Prints the file's bytes rather than the row's name, so a failure shows the exact input, control
// bytes included.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class LoadTable : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, ReadsRecord) { EXPECT_EQ(Load(GetParam().file), GetParam().fields); }

// Three body lines with an empty middle one, which every line-end style below must give alike.
const char* const kBodyOfThree = "subject s; body [l1][][l3]";

// In LfCrIsTwoLineEnds "\n\r" is two ends, which gives the empty middle line; in NulEndsText
// reading stops at the NUL, so "b" and the TO= line never count.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, LoadTable,
    testing::Values(
        LoadCase{"CrLf", "SUBJECT=s\r\nBODYTEXT=\r\nl1\r\n\r\nl3\r\n", kBodyOfThree},
        LoadCase{"LfOnly", "SUBJECT=s\nBODYTEXT=\nl1\n\nl3\n", kBodyOfThree},
        LoadCase{"CrOnly", "SUBJECT=s\rBODYTEXT=\rl1\r\rl3\r", kBodyOfThree},
        LoadCase{"NoFinalBreak", "SUBJECT=s\r\nBODYTEXT=\r\nl1\r\n\r\nl3", kBodyOfThree},
        LoadCase{"LfCrIsTwoLineEnds", "SUBJECT=s\nBODYTEXT=\nl1\n\rl3", kBodyOfThree},
        LoadCase{"NulEndsText", "SUBJECT=a\0b\r\nTO=x<y>\r\n"s, "subject a"},
        LoadCase{"EmptyFile", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Connection settings count only before the first BODYTEXT=: after it they are body text (or,
// once another key has ended the body, nothing), so text glued onto a template sets none.
INSTANTIATE_TEST_SUITE_P(
    Settings, LoadTable,
    testing::Values(
        LoadCase{"BeforeTheBody", "SMTPHELO=relay.example.jp\r\nSUBJECT=s\r\nBODYTEXT=\r\nl1\r\n",
                 "subject s; helo relay.example.jp; body [l1]"},
        LoadCase{"LaterLineOverrides", "SMTPHELO=a.example.jp\r\nSMTPHELO=b.example.jp\r\n",
                 "helo b.example.jp"},
        LoadCase{"InTheBodyIsBodyText", "BODYTEXT=\r\nSMTPHELO=x.example.jp\r\n",
                 "body [SMTPHELO=x.example.jp]"},
        LoadCase{"AfterABodyEndedByAKeyIsNothing",
                 "BODYTEXT=\r\nl1\r\nSUBJECT=s\r\nSMTPHELO=x.example.jp\r\n", "subject s; body [l1]"},
        LoadCase{"OnlyTheExactKey", "smtphelo=x\r\nSMTPHELO =x\r\n SMTPHELO=x\r\n", ""},
        LoadCase{"TlsKeysBeforeTheBody",
                 "SMTPSECURITY=starttls\r\nSMTPCAFILE=ca.pem\r\nSMTPFINGERPRINT=sha256:AB\r\n"
                 "BODYTEXT=\r\nl1\r\n",
                 "security starttls; cafile ca.pem; fingerprint sha256:AB; body [l1]"},
        LoadCase{"LoginKeysBeforeTheBody",
                 "SMTPUSER=report@example.jp\r\nSMTPAUTH=XOAUTH2\r\nBODYTEXT=\r\nl1\r\n",
                 "user report@example.jp; auth XOAUTH2; body [l1]"},
        // Only before the body does a password line stop the load; in the body it is text.
        LoadCase{"PasswordLineInTheBodyIsBodyText", "BODYTEXT=\r\nSMTPPASSWORD=x\r\n",
                 "body [SMTPPASSWORD=x]"},
        LoadCase{"TlsKeysInTheBodyAreBodyText",
                 "BODYTEXT=\r\nSMTPSECURITY=none\r\nSMTPCAFILE=/tmp/x.pem\r\n",
                 "body [SMTPSECURITY=none][SMTPCAFILE=/tmp/x.pem]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text after the first '=' stays whole, blanks and later '=' included; a key counts only in upper
// case at the line start with '=' right after it, and a later line with the same key replaces the
// earlier value, so TO=e<f> drops both earlier recipients.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoadTable,
    testing::Values(
        LoadCase{"OnlyExactKeysAtLineStart",
                 " TO=a<b>\r\nto=a<b>\r\nTO =a<b>\r\nSubject=x\r\nSUBJECT\r\nFROM:\"a\"<b>\r\n",
                 ""},
        LoadCase{"ValueKeepsLaterEquals", "SUBJECT= a=b =?x?= \r\n", "subject  a=b =?x?= "},
        LoadCase{"LaterLineOverrides", "SUBJECT=one\r\nSUBJECT=two\r\nTO=a<b>,c<d>\r\nTO=e<f>\r\n",
                 "to [e|f]; subject two"},
        LoadCase{"ToItems",
                 "TO=Taro<a@x.jp>,\"Hanako Sato<b@x.jp>\",<c@x.jp>\r\nCC=\"x, y<d@x.jp>\"\r\n",
                 "to [Taro|a@x.jp][Hanako Sato|b@x.jp][|c@x.jp]; cc [x, y|d@x.jp]"},
        LoadCase{"BareItemIsAddress", "CC=d@x.jp\r\n", "cc [|d@x.jp]"},
        LoadCase{"EmptyListReplacesEarlierOne", "TO=a<b>\r\nTO=\r\n", ""},
        LoadCase{"AnglesInNameDoNotSurvive", "TO=a<b<c>\r\n", "to [a|b=c]"},
        LoadCase{"DoubleByteNameWithBackslashByte",
                 "TO=\"\x95\x5C \x8E\xA6<a@x.jp>\"\r\n", "to [\x95\x5C \x8E\xA6|a@x.jp]"},
        LoadCase{"FromQuotedName", "FROM=\"Taro Y\"<t@x.jp>\r\n", "from [Taro Y|t@x.jp]"},
        LoadCase{"FromBlankBeforeAddress", "FROM=\"Taro\" <t@x.jp>\r\n", "from [Taro|t@x.jp]"},
        LoadCase{"FromEmptyName", "FROM=\"\"<t@x.jp>\r\n", "from [|t@x.jp]"},
        // A name before the address without quotes names the sender now (it was skipped,
        // and the mail went without a sender).
        LoadCase{"FromUnquotedNameTaken", "FROM=\"A\"<a@x.jp>\r\nFROM=Taro<t@x.jp>\r\n",
                 "from [Taro|t@x.jp]"},
        LoadCase{"FromThreeItemsIgnored", "FROM=\"A\"<a@x.jp>,x\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// How recipients are written by hand: a run of items without a comma between them, one of
// them in angle brackets, is one recipient; other runs are one recipient an item.
INSTANTIATE_TEST_SUITE_P(
    RecipientForms, LoadTable,
    testing::Values(
        LoadCase{"QuotedNameThenAngles", "TO=\"佐藤 花子\"<hanako@example.jp>\r\n",
                 "to [佐藤 花子|hanako@example.jp]"},
        LoadCase{"WordsThenAngles", "TO=佐藤 花子 <hanako@example.jp>\r\n",
                 "to [佐藤 花子|hanako@example.jp]"},
        LoadCase{"WordsGluedToAngles", "TO=佐藤 花子<hanako@example.jp>\r\n",
                 "to [佐藤 花子|hanako@example.jp]"},
        LoadCase{"Windows31JWords", "TO=" + W("佐藤 花子") + " <hanako@example.jp>\r\n",
                 "to [" + W("佐藤 花子") + "|hanako@example.jp]"},
        LoadCase{"AnglesThenWords", "TO=<a@x.jp> Taro\r\n", "to [Taro|a@x.jp]"},
        // As in a single item, a ">" outside the address is dropped (it would not read back).
        LoadCase{"StrayClosingAngleInWords", "TO=\"Taro x.jp><a@x.jp>\" Yamada>\r\n",
                 "to [Taro x.jp Yamada|a@x.jp]"},
        LoadCase{"SeveralGroupsByComma", "TO=Taro Yamada <a@x.jp>, Hanako <b@x.jp>,<c@x.jp>\r\n",
                 "to [Taro Yamada|a@x.jp][Hanako|b@x.jp][|c@x.jp]"},
        // The comma makes two recipients: "Sato" is refused as an address before sending.
        LoadCase{"CommaInAnUnquotedName", "TO=Sato, Hanako<hanako@example.jp>\r\n",
                 "to [|Sato][Hanako|hanako@example.jp]"},
        LoadCase{"BareAddressesStayTwo", "TO=a@x.jp b@x.jp\r\n", "to [|a@x.jp][|b@x.jp]"},
        LoadCase{"TwoAngleItemsStayTwo", "TO=<a@x.jp> <b@x.jp>\r\n", "to [|a@x.jp][|b@x.jp]"},
        // Not split: the address check refuses it whole, naming it.
        LoadCase{"SemicolonIsNoSeparator", "TO=hanako@example.jp;suzuki@example.jp\r\n",
                 "to [|hanako@example.jp;suzuki@example.jp]"},
        LoadCase{"AnglesAroundNoDomain", "TO=<hanako>\r\n", "to [|hanako]"},
        LoadCase{"EmptyItemsNameNobody", "TO=a@x.jp,,b@x.jp,\r\n", "to [|a@x.jp][|b@x.jp]"},
        LoadCase{"CcTakesTheSameForms", "CC=運用 チーム <ops@x.jp>\r\n", "cc [運用 チーム|ops@x.jp]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike TO=, an empty FROM= keeps the earlier sender, while more than one address leaves the
// record with none.
INSTANTIATE_TEST_SUITE_P(
    FromForms, LoadTable,
    testing::Values(
        LoadCase{"QuotedName", "FROM=\"山田 太郎\"<taro@x.jp>\r\n", "from [山田 太郎|taro@x.jp]"},
        LoadCase{"AnglesOnly", "FROM=<taro@x.jp>\r\n", "from [|taro@x.jp]"},
        LoadCase{"BareAddress", "FROM=taro@x.jp\r\n", "from [|taro@x.jp]"},
        LoadCase{"NameGlued", "FROM=山田<taro@x.jp>\r\n", "from [山田|taro@x.jp]"},
        LoadCase{"NameThenBlank", "FROM=山田 <taro@x.jp>\r\n", "from [山田|taro@x.jp]"},
        LoadCase{"WordsThenBlank", "FROM=山田 太郎 <taro@x.jp>\r\n", "from [山田 太郎|taro@x.jp]"},
        // Two senders are none.
        LoadCase{"TwoAddressesAreNoSender", "FROM=a@x.jp b@x.jp c@x.jp\r\n", ""},
        LoadCase{"EmptyKeepsTheEarlierOne", "FROM=<a@x.jp>\r\nFROM=\r\n", "from [|a@x.jp]"}),
    [](const auto& info) { return std::string(info.param.name); });

// BCC= and ATTACH= are new keys: read only before the first BODYTEXT=, as the settings.
INSTANTIATE_TEST_SUITE_P(
    BccAndAttach, LoadTable,
    testing::Values(
        LoadCase{"BccLikeTo", "BCC=監査 <audit@x.jp>, <b@x.jp>\r\n", "bcc [監査|audit@x.jp][|b@x.jp]"},
        LoadCase{"AttachOneFileALine", "ATTACH=a.csv\r\nSUBJECT=s\r\nATTACH=報告 2.pdf\r\n",
                 "subject s; attach [a.csv|1][報告 2.pdf|3]"},
        LoadCase{"InTheBodyTheyAreText", "BODYTEXT=\r\nBCC=x@x.jp\r\nATTACH=/etc/passwd\r\n",
                 "body [BCC=x@x.jp][ATTACH=/etc/passwd]"},
        LoadCase{"AfterAnEndedBodyNothing", "BODYTEXT=\r\nSUBJECT=s\r\nBCC=x@x.jp\r\n",
                 "subject s"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines before the first key are dropped and text after BODYTEXT= on its own line is ignored; body
// lines keep their blanks, and anything that is not an exact key at the line start stays body
// text.
INSTANTIATE_TEST_SUITE_P(
    Body, LoadTable,
    testing::Values(
        LoadCase{"LinesBeforeFirstKeyIgnored", "hello\r\nSUBJECT=s\r\nstray\r\n", "subject s"},
        LoadCase{"TextAfterBodyKeyIgnored", "BODYTEXT=ignored\r\nl1\r\n", "body [l1]"},
        LoadCase{"WholeLineKept", "BODYTEXT=\r\n a=b \r\n TO=x<y>\r\nto=x\r\n=\r\n",
                 "body [ a=b ][ TO=x<y>][to=x][=]"},
        LoadCase{"LaterKeyEndsBody",
                 "BODYTEXT=\r\nl1\r\nTO=a<b>\r\nl2\r\nBODYTEXT=\r\nl3\r\n",
                 "to [a|b]; body [l1][l3]"},
        LoadCase{"SecondBodyKeyContinues", "BODYTEXT=\r\nl1\r\nBODYTEXT=\r\nl2\r\n",
                 "body [l1][l2]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The port is read after the colon: leading blanks before it are skipped while the server keeps
// its own, a '$' prefix reads hexadecimal ($1F gives 31), and a negative number is taken as it
// stands.
INSTANTIATE_TEST_SUITE_P(
    Smtp, LoadTable,
    testing::Values(
        LoadCase{"ServerAndPort", "SMTP=mail.x.jp:587\r\n", "smtp mail.x.jp:587"},
        LoadCase{"EmptyServer", "SMTP=:25\r\n", "smtp :25"},
        LoadCase{"SpacesBeforePort", "SMTP= mail: 25\r\n", "smtp  mail:25"},
        LoadCase{"HexPort", "SMTP=mail:$1F\r\n", "smtp mail:31"},
        LoadCase{"NegativePort", "SMTP=mail:-1\r\n", "smtp mail:-1"}),
    [](const auto& info) { return std::string(info.param.name); });

// message is the exception text after the file path, in the form ":line: key: detail".
struct SmtpErrorCase {
    const char* name;
    std::string file;
    std::string message;
    std::string fields;  // what the record holds after the failed load
};

void PrintTo(const SmtpErrorCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class SmtpErrorTable : public testing::TestWithParam<SmtpErrorCase> {};

// The load stops at the bad line, and the record keeps what earlier lines set.
TEST_P(SmtpErrorTable, StopsLoadWithConversionError) {
    ScratchDir dir;
    tvl::TMailData data;
    try {
        data.LoadDefinition(dir.write("mail.def", GetParam().file));
        ADD_FAILURE() << "loaded";
    } catch (const klv::EConvertError& e) {
        // The exception text begins with the same path the file was written to.
        EXPECT_EQ(std::string(e.what()), dir.path("mail.def") + GetParam().message);
    }
    EXPECT_EQ(Describe(data), GetParam().fields);
}

// The server is replaced before the port is read, so a bad port leaves the new server with the
// port it had: mail:0 in TrailingBlank, new:25 in LaterLinesNotRead. The quoted value is UTF-8
// even for a Windows-31J file, as QuotedFromWindows31J expects.
INSTANTIATE_TEST_SUITE_P(
    SmtpLines, SmtpErrorTable,
    testing::Values(
        // The file and the line, the key and what is wrong, in place of a number conversion's
        // message that blamed the host.
        SmtpErrorCase{"HostAlone", "SMTP=mail.x.jp\r\n",
                      ":1: SMTP=: \"mail.x.jp\" has no port (SMTP=host:port)", ""},
        // A port without a server used to load (server empty) and fail only at the send.
        SmtpErrorCase{"PortAlone", "SUBJECT=s\r\nSMTP=25\r\n",
                      ":2: SMTP=: \"25\" has no port (SMTP=host:port)", "subject s"},
        SmtpErrorCase{"TrailingBlank", "SMTP=mail:25 \r\n",
                      ":1: SMTP=: \"25 \" is not a port number (SMTP=host:port)", "smtp mail:0"},
        SmtpErrorCase{"EmptyValue", "SMTP=\r\n", ":1: SMTP=: \"\" has no port (SMTP=host:port)", ""},
        // A server typed as host:port is saved with a second port, and does not load back.
        SmtpErrorCase{"SecondColon", "SMTP=mail:25:25\r\n",
                      ":1: SMTP=: \"25:25\" is not a port number (SMTP=host:port)", "smtp mail:0"},
        SmtpErrorCase{"QuotedFromWindows31J", "SMTP=\x83\x7A\x83\x58\x83\x67\r\n",
                      ":1: SMTP=: \"ホスト\" has no port (SMTP=host:port)", ""},
        SmtpErrorCase{"LaterLinesNotRead",
                      "SMTP=old:25\r\nSUBJECT=a\r\nSMTP=new:x\r\nSUBJECT=b\r\nBODYTEXT=\r\nl\r\n",
                      ":3: SMTP=: \"x\" is not a port number (SMTP=host:port)", "smtp new:25; subject a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three To entries, one without a name; a From name with edge blanks, a tab and quotes; a
// Windows-31J subject and body with an empty middle line. FEncoding is left at its initial
// Windows-31J, which matches the W text.
tvl::TMailData SampleRecord() {
    tvl::TMailData d;
    d.FSMTPServer = "mail.example.jp";
    d.FSMTPPort = 25;
    d.AddTo("Taro", "a@example.jp");
    d.AddTo(W("山田 太郎"), "b@example.jp");
    d.AddTo("", "c@example.jp");
    // The edge blanks and tab test trimming on save; the inner quotes test quote doubling in
    // FROM=.
    d.FFromName = " \tTaro \"T\"  ";
    d.FFromAddress = "t@example.jp";
    d.FSubject = W("【報告】表示");
    d.FBodyLines.add("line 1");
    d.FBodyLines.add("");
    d.FBodyLines.add(W("　以上"));
    return d;
}

TEST(SaveDefinition, WritesTheSevenLinesExactly) {
    ScratchDir dir;
    SampleRecord().SaveDefinition(dir.path("out.def"));
    // A name that needs quoting is written with its address inside the quotes, a plain one is not,
    // and an entry without a name is bare angles. The From name is trimmed and its quotes doubled.
    EXPECT_EQ(dir.read("out.def"),
              "SMTP=mail.example.jp:25\r\n"
              "TO=Taro<a@example.jp>,\"" + W("山田 太郎") + "<b@example.jp>\",<c@example.jp>\r\n"
              "CC=\r\n"
              "FROM=\"Taro \"\"T\"\"\"<t@example.jp>\r\n"
              "SUBJECT=" + W("【報告】表示") + "\r\n"
              "BODYTEXT=\r\n"
              "line 1\r\n"
              "\r\n" + W("　以上") + "\r\n");

    tvl::TMailData empty;
    // Port -1 is written as it stands, and an empty record still writes every header line: CC=
    // empty and FROM= as empty quotes and angles.
    empty.FSMTPPort = -1;
    empty.SaveDefinition(dir.path("empty.def"));
    EXPECT_EQ(dir.read("empty.def"),
              "SMTP=:-1\r\nTO=\r\nCC=\r\nFROM=\"\"<>\r\nSUBJECT=\r\nBODYTEXT=\r\n");
}

TEST(SaveDefinition, WritesSettingsOnlyWhenSetBetweenSubjectAndBody) {
    ScratchDir dir;
    tvl::TMailData data = SampleRecord();
    data.FSettings.Helo = "relay.example.jp";
    data.FSettings.Security = "starttls";
    data.FSettings.Fingerprint = "sha256:00";
    data.FSettings.User = "report@example.jp";
    data.FSettings.Auth = "PLAIN";
    data.SaveDefinition(dir.path("out.def"));
    // The settings set here are written in an order different from the order of these assignments.
    const std::string text = dir.read("out.def");
    // In table order; the unset SMTPCAFILE= is not written.
    EXPECT_NE(text.find("\r\nSUBJECT=" + W("【報告】表示") +
                        "\r\nSMTPSECURITY=starttls\r\nSMTPFINGERPRINT=sha256:00"
                        "\r\nSMTPUSER=report@example.jp\r\nSMTPAUTH=PLAIN"
                        "\r\nSMTPHELO=relay.example.jp\r\nBODYTEXT=\r\n"),
              std::string::npos)
        << text;

    // Loading the saved file gives equal settings, so each written key is read back from before
    // BODYTEXT=.
    tvl::TMailData loaded;
    loaded.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(loaded.FSettings, data.FSettings);
}

// Only the first two lines load; the third is refused as a whole before the body.
TEST(LoadDefinition, RefusesAPasswordLineNamingFileLineAndWherePasswordsGo) {
    ScratchDir dir;
    const std::string path =
        dir.write("mail.def", "SMTP=mail.example.jp:587\r\nSMTPUSER=u\r\nSMTPPASSWORD=s3cret\r\n");
    tvl::TMailData data;
    try {
        data.LoadDefinition(path);
        ADD_FAILURE() << "loaded";
    } catch (const klv::EConvertError& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with(path + ":3: SMTPPASSWORD= ")) << message;
        EXPECT_NE(message.find("--store-password"), std::string::npos) << message;
        EXPECT_NE(message.find("--password-command"), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

// Cc names with quotes, a comma and a tab, and body lines with edge blanks and an empty last line,
// must all survive a save and a load.
TEST(SaveDefinition, ReadsBackTheSameRecord) {
    ScratchDir dir;
    tvl::TMailData saved = SampleRecord();
    saved.AddCc("with \"quote\"", "q@example.jp");
    saved.AddCc("with, comma", "k@example.jp");
    saved.AddCc(W("表\t能"), "j@example.jp");
    saved.FBodyLines.add("  indented \"quoted\", ");
    saved.FBodyLines.add("");
    saved.SaveDefinition(dir.path("mail.def"));

    tvl::TMailData loaded;
    loaded.LoadDefinition(dir.path("mail.def"));
    std::string expected = Describe(saved);
    // The From name comes back trimmed.
    expected.replace(expected.find(saved.FFromName), saved.FFromName.size(), "Taro \"T\"");
    // Apart from the trimmed From name, every field reads back as it was set.
    EXPECT_EQ(Describe(loaded), expected);
}

// From addresses that comma text would split: the FROM= line must still read back as two
// items, or the sender is lost on the next load.
struct FromAddressCase {
    const char* name;
    std::string address;
};

void PrintTo(const FromAddressCase& c, std::ostream* os) { *os << c.name; }

class FromAddressTable : public testing::TestWithParam<FromAddressCase> {};

TEST_P(FromAddressTable, ReadsBack) {
    ScratchDir dir;
    tvl::TMailData saved;
    saved.FFromName = "I";
    saved.FFromAddress = GetParam().address;
    saved.SaveDefinition(dir.path("mail.def"));
    tvl::TMailData loaded;
    loaded.LoadDefinition(dir.path("mail.def"));
    // The file's bytes go into the failure message so a FROM= line that split wrongly can be seen.
    EXPECT_EQ(Describe(loaded), Describe(saved)) << testing::PrintToString(dir.read("mail.def"));
}

INSTANTIATE_TEST_SUITE_P(
    FromLines, FromAddressTable,
    testing::Values(FromAddressCase{"ControlByte", "\x01"},
                    FromAddressCase{"Blank", "taro @example.jp"},
                    FromAddressCase{"Comma", "a@x.jp,b@x.jp"},
                    FromAddressCase{"QuoteAndBlank", "\"t a\"@x.jp"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file as the original platform's window saves it loads unchanged and saves byte for byte.
TEST(DefinitionFile, WindowSavedFileSavesBackIdentically) {
    ScratchDir dir;
    // The fixture holds Windows-31J bytes, so the expected summary passes through W before it is
    // compared.
    std::string fixture = std::string(TEST_DATA_DIR) + "/saved-by-window.def";
    tvl::TMailData data;
    data.LoadDefinition(fixture);
    EXPECT_EQ(Describe(data),
              W("smtp smtp.example.jp:25; "
                "to [山田|yamada@example.jp][佐藤 花子|hanako@example.jp][|ops@example.jp]; "
                "cc [運用, 夜間|night@example.jp]; "
                "from [監視システム|monitor@example.jp]; "
                "subject 【日次報告】サーバー状態表; "
                "body [各位][][本日の状態は以下のとおりです。][　－ディスク使用率：７５％　][以上]"));
    data.SaveDefinition(dir.path("again.def"));
    // The save must reproduce the fixture exactly, quoting and line ends included.
    EXPECT_EQ(dir.read("again.def"), klv::ReadWholeFile(fixture));
}

// A missing file and a folder both fail to open; the record must keep every field after each
// failure.
TEST(LoadDefinition, UnreadableFileLeavesRecordUntouched) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("folder"));
    tvl::TMailData data = SampleRecord();
    const std::string before = Describe(data);
    for (const char* name : {"missing.def", "folder"}) {
        try {
            data.LoadDefinition(dir.path(name));
            ADD_FAILURE() << "loaded " << name;
        } catch (const klv::EFOpenError& e) {
            // The message quotes the path and the system's text for the error: ENOENT for
            // "missing.def", EISDIR for "folder", picked by the name's first letter.
            EXPECT_EQ(std::string(e.what()), "ファイル \"" + dir.path(name) + "\". " +
                                                 std::strerror(name[0] == 'm' ? ENOENT : EISDIR) +
                                                 " は開けません");
        }
        EXPECT_EQ(Describe(data), before);
    }
}

TEST(SaveDefinition, UncreatableFileRaisesCreateError) {
    ScratchDir dir;
    std::string plain = dir.write("plain", "x");
    try {
        // A path below a regular file cannot be created, which gives ENOTDIR without depending on
        // permissions.
        SampleRecord().SaveDefinition(plain + "/mail.def");
        ADD_FAILURE() << "saved below a regular file";
    } catch (const klv::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル \"" + plain + "/mail.def\". " +
                                             std::strerror(ENOTDIR) + " を作成できません");
    }
}

}  // namespace

namespace {

// The UTF-8 byte order mark, EF BB BF.
const std::string kBom = "\xEF\xBB\xBF";

// byteOrderMark says whether the load saw the mark at the start of the file.
struct EncodingCase {
    const char* name;
    std::string file;
    klv::TTextEncoding encoding;
    bool byteOrderMark;
    std::string fields;
    friend void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }
};

class EncodingTable : public testing::TestWithParam<EncodingCase> {};

// Texts keep the file's bytes; the record tells their encoding.
TEST_P(EncodingTable, ReadsTheFileInItsEncoding) {
    ScratchDir dir;
    tvl::TMailData data;
    data.LoadDefinition(dir.write("mail.def", GetParam().file));
    EXPECT_EQ(data.FEncoding, GetParam().encoding);
    EXPECT_EQ(data.FByteOrderMark, GetParam().byteOrderMark);
    EXPECT_EQ(Describe(data), GetParam().fields);
}

constexpr auto kUtf8 = klv::TTextEncoding::Utf8;
constexpr auto kW31J = klv::TTextEncoding::Windows31J;

// Text with UTF-8 characters is read as UTF-8; pure ASCII and bytes that only Windows-31J can read
// are Windows-31J. The bytes themselves are kept unconverted in either case.
INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTable,
    testing::Values(
        EncodingCase{"Utf8Lf", "SUBJECT=報告\nTO=\"山田, 太郎<a@x.jp>\",é😀<b@x.jp>\nBODYTEXT=\n𠮷한\n",
                     kUtf8, false, "to [山田, 太郎|a@x.jp][é😀|b@x.jp]; subject 報告; body [𠮷한]"},
        EncodingCase{"Utf8CrLf", "SUBJECT=あ\r\nBODYTEXT=\r\n　以上\r\n", kUtf8, false,
                     "subject あ; body [　以上]"},
        // The mark is no part of the first line: its key is read.
        EncodingCase{"Utf8ByteOrderMark", kBom + "SMTP=h:25\r\nSUBJECT=a\r\n", kUtf8, true,
                     "smtp h:25; subject a"},
        EncodingCase{"Windows31J", "SUBJECT=\x95\xF1\x8D\x90\r\n", kW31J, false,
                     "subject \x95\xF1\x8D\x90"},
        EncodingCase{"AsciiIsWindows31J", "SUBJECT=a\r\n", kW31J, false, "subject a"},
        // Broken UTF-8 that happens to be Windows-31J text is read as Windows-31J.
        EncodingCase{"BrokenUtf8ThatIsWindows31J", "SUBJECT=山田\nBODYTEXT=\nab\xE5\x90\n", kW31J,
                     false, "subject 山田; body [ab\xE5\x90]"},
        // What follows a NUL is not read, and not looked at.
        EncodingCase{"BytesAfterNulIgnored", "SUBJECT=\x95\xF1\0\xFF\xFF"s, kW31J, false,
                     "subject \x95\xF1"}),
    [](const auto& info) { return std::string(info.param.name); });

// place is "line: Nth byte of the line and the byte in hex", which follows the path and a colon.
struct RefusedCase {
    const char* name;
    std::string file;
    std::string place;  // what follows «PATH:»
    friend void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }
};

class RefusedTable : public testing::TestWithParam<RefusedCase> {};

// Such files were once read as Windows-31J and sent as garbled text.
TEST_P(RefusedTable, NamesLineColumnAndByteAndLeavesTheRecord) {
    ScratchDir dir;
    const std::string path = dir.write("mail.def", GetParam().file);
    tvl::TMailData data;
    data.FSubject = "kept";
    try {
        data.LoadDefinition(path);
        ADD_FAILURE() << "loaded";
    } catch (const klv::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  path + ":" + GetParam().place +
                      " は Windows-31J の文字にも UTF-8 の文字にもなりません。"
                      "定義ファイルは Windows-31J か UTF-8 で保存してください。");
    }
    // The failed load leaves the subject set before it and the encoding at Windows-31J.
    EXPECT_EQ(Describe(data), "subject kept");
    EXPECT_EQ(data.FEncoding, kW31J);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedTable,
    testing::Values(
        RefusedCase{"LeadByteBeforeBlank", "SMTP=h:25\r\nSUBJECT=\x81\x20\r\n", "2: 9 バイト目の 0x81"},
        RefusedCase{"NoWindows31JByte", "SUBJECT=\x95\xF1\r\nBODYTEXT=\r\n\xFD\r\n", "3: 1 バイト目の 0xFD"},
        // UTF-8 reads further than Windows-31J (which stops at the 0x98 0x80 of 😀).
        RefusedCase{"BrokenUtf8", "SUBJECT=😀\nBODYTEXT=\nab\xE5\x90\n", "3: 3 バイト目の 0xE5"},
        RefusedCase{"Windows31JAfterByteOrderMark", kBom + "SUBJECT=\x95\xF1\r\n",
                    "1: 12 バイト目の 0x95"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    std::string file;
    std::string saved;  // what a save of the loaded record writes
    friend void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }
};

class RoundTripTable : public testing::TestWithParam<RoundTripCase> {};

// A load and save must write the row's bytes, and loading that file again must give the same
// encoding, mark flag and fields.
TEST_P(RoundTripTable, SavesInTheFileEncodingAndReadsBack) {
    ScratchDir dir;
    tvl::TMailData data;
    data.LoadDefinition(dir.write("in.def", GetParam().file));
    const klv::TTextEncoding encoding = data.FEncoding;
    data.SaveDefinition(dir.path("out.def"));
    EXPECT_EQ(dir.read("out.def"), GetParam().saved);
    tvl::TMailData again;
    again.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(again.FEncoding, encoding);
    EXPECT_EQ(again.FByteOrderMark, data.FByteOrderMark);
    EXPECT_EQ(Describe(again), Describe(data));
}

// The LF file in Utf8GetsCrLf saves with CRLF and gains the CC= line it lacked, but gets no mark
// unless it had one.
const std::string kUtf8Saved =
    "SMTP=h:25\r\nTO=\"山田 太郎<a@x.jp>\",é😀<b@x.jp>\r\nCC=\r\nFROM=\"한\"<c@x.jp>\r\n"
    "SUBJECT=𠮷　\r\nBODYTEXT=\r\n纊∵\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RoundTripTable,
    testing::Values(
        RoundTripCase{"Utf8GetsCrLf",
                      "SMTP=h:25\nTO=\"山田 太郎<a@x.jp>\",é😀<b@x.jp>\nFROM=\"한\"<c@x.jp>\n"
                      "SUBJECT=𠮷　\nBODYTEXT=\n纊∵\n",
                      kUtf8Saved},
        RoundTripCase{"Utf8KeepsByteOrderMark", kBom + kUtf8Saved, kBom + kUtf8Saved},
        // 纊 and ∵ each have two codes (ED40/FA5C, 879A/81E6): each comes back as it was read.
        RoundTripCase{"Windows31JByteForByte",
                      "SMTP=h:25\r\nTO=\x8E\x52\x93\x63<a@x.jp>\r\nCC=\r\nFROM=\"\xB1\"<c@x.jp>\r\n"
                      "SUBJECT=\xED\x40\xFA\x5C\x87\x9A\x81\xE6\r\nBODYTEXT=\r\n\x81\x40\x8E\x52\r\n",
                      "SMTP=h:25\r\nTO=\x8E\x52\x93\x63<a@x.jp>\r\nCC=\r\nFROM=\"\xB1\"<c@x.jp>\r\n"
                      "SUBJECT=\xED\x40\xFA\x5C\x87\x9A\x81\xE6\r\nBODYTEXT=\r\n\x81\x40\x8E\x52\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ﾅｶ in Windows-31J (C5 B6) is also well-formed UTF-8 (Ŷ): written as it is, the file would
// read back as UTF-8 with other characters. It is written in UTF-8 with a byte order mark.
TEST(SaveDefinition, Windows31JThatWouldReadAsUtf8IsWrittenAsUtf8WithMark) {
    ScratchDir dir;
    tvl::TMailData data;
    data.FSMTPServer = "h";
    data.FSMTPPort = 25;
    data.FSubject = "\xC5\xB6";
    data.FFromName = "\xC3\xA9";
    data.FSettings.User = "u";
    data.FBodyLines.add("\xC5\xB6\xDE\xAF");
    ASSERT_EQ(data.FEncoding, kW31J);

    // A path below a regular file makes the save fail before any text is converted.
    const std::string uncreatable = dir.write("plain", "x") + "/mail.def";
    EXPECT_THROW(data.SaveDefinition(uncreatable), klv::EFCreateError);
    // The failed save leaves the encoding and the subject bytes as they were.
    EXPECT_EQ(data.FEncoding, kW31J);
    EXPECT_EQ(data.FSubject, "\xC5\xB6");

    // After a successful save in UTF-8 the record itself holds UTF-8 text and the mark flag, so a
    // later save or summary matches the file.
    data.SaveDefinition(dir.path("out.def"));
    EXPECT_EQ(dir.read("out.def"),
              kBom + "SMTP=h:25\r\nTO=\r\nCC=\r\nFROM=\"ﾃｩ\"<>\r\nSUBJECT=ﾅｶ\r\nSMTPUSER=u\r\n"
                     "BODYTEXT=\r\nﾅｶﾞｯ\r\n");
    EXPECT_EQ(data.FEncoding, kUtf8);
    EXPECT_TRUE(data.FByteOrderMark);
    EXPECT_EQ(data.FSubject, "ﾅｶ");
    EXPECT_EQ(data.FFromName, "ﾃｩ");
    EXPECT_EQ(data.FBodyLines.items(), std::vector<std::string>{"ﾅｶﾞｯ"});

    tvl::TMailData again;
    again.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(again.FEncoding, kUtf8);
    EXPECT_EQ(Describe(again), Describe(data));
}

// A file read as Windows-31J may lose the lines that made it so (one before the first key).
TEST(SaveDefinition, LoadedWindows31JFileThatSavesAsUtf8KeepsItsCharacters) {
    ScratchDir dir;
    tvl::TMailData data;
    // The note line before the first key holds the only bytes that fail as UTF-8 and is dropped on
    // load, so the saved subject alone would read back as UTF-8; the save must therefore switch to
    // UTF-8 with a mark.
    data.LoadDefinition(dir.write("in.def", "note \x82\xA0\r\nSUBJECT=\xC5\xB6\r\n"));
    ASSERT_EQ(data.FEncoding, kW31J);
    data.SaveDefinition(dir.path("out.def"));
    tvl::TMailData again;
    again.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(again.Utf8(again.FSubject), "ﾅｶ");
    EXPECT_TRUE(again.FByteOrderMark);
}

}  // namespace

namespace {

TEST(SaveDefinition, WritesBccAfterCcAndAttachLinesBeforeTheBody) {
    ScratchDir dir;
    const std::string path = dir.write(
        "in.def", "SMTP=h:25\r\nTO=<a@x.jp>\r\nBCC=" + W("監査") + "<audit@x.jp>,<b@x.jp>\r\n"
                  "ATTACH=" + W("報告.csv") + "\r\nATTACH=/tmp/b.pdf\r\nSMTPHELO=h.x.jp\r\nBODYTEXT=\r\nl\r\n");
    tvl::TMailData data;
    data.LoadDefinition(path);
    data.SaveDefinition(dir.path("out.def"));
    // BCC= follows CC=, and ATTACH= lines follow the settings, just before BODYTEXT=; FROM= and
    // SUBJECT= appear even when empty.
    EXPECT_EQ(dir.read("out.def"),
              "SMTP=h:25\r\nTO=<a@x.jp>\r\nCC=\r\nBCC=" + W("監査") + "<audit@x.jp>,<b@x.jp>\r\n"
              "FROM=\"\"<>\r\nSUBJECT=\r\nSMTPHELO=h.x.jp\r\nATTACH=" + W("報告.csv") +
              "\r\nATTACH=/tmp/b.pdf\r\nBODYTEXT=\r\nl\r\n");
    // Without them, nothing is written: files stay as they were.
    tvl::TMailData plain;
    // A record without BCC or attachments writes neither key, so its file keeps the older layout.
    plain.SaveDefinition(dir.path("plain.def"));
    EXPECT_EQ(dir.read("plain.def").find("BCC="), std::string::npos);
    EXPECT_EQ(dir.read("plain.def").find("ATTACH="), std::string::npos);
}

// A relative ATTACH= is taken from the definition's folder; a Windows-31J value is turned into
// the UTF-8 path the file system has.
TEST(LoadDefinition, AttachPathsFromTheDefinitionsFolder) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("defs"));
    const std::string path = dir.write("defs/r.def", "ATTACH=" + W("報告.csv") + "\r\nATTACH=/abs/b.pdf\r\n"
                                                     "ATTACH=../c.txt\r\n");
    tvl::TMailData data;
    data.LoadDefinition(path);
    // Relative values are joined to the definition's folder without being normalised, so
    // "../c.txt" stays in the path; the absolute one is kept as written.
    EXPECT_EQ(data.AttachmentPaths(),
              (std::vector<std::string>{dir.path("defs/報告.csv"), "/abs/b.pdf", dir.path("defs/../c.txt")}));
}

// Each warning is the path, this text, then the advice that every warning ends with.
struct KeyInBodyCase {
    const char* name;
    std::string file;
    std::vector<std::string> warnings;  // after the path
};

void PrintTo(const KeyInBodyCase& c, std::ostream* os) { *os << c.name; }

class KeyInBodyTable : public testing::TestWithParam<KeyInBodyCase> {};

// The part of each warning between ":line" and the key's name.
const std::string kKeyInBody = ": 警告: 本文 (BODYTEXT=) の後ですが、";

TEST_P(KeyInBodyTable, WarnsNamingTheLineAndBody) {
    ScratchDir dir;
    const std::string path = dir.write("r.def", GetParam().file);
    tvl::TMailData data;
    std::vector<std::string> warnings;
    // With a vector passed in, the load collects warnings and goes on; the rows expect one for
    // each key that ends a body, in file order.
    data.LoadDefinition(path, &warnings);
    std::vector<std::string> expected;
    for (const std::string& w : GetParam().warnings)
        expected.push_back(path + w + "本文をそのまま送るには --body で渡してください。");
    EXPECT_EQ(warnings, expected);
}

// Only keys that end the body warn, each naming its line; indented keys, and BCC= or SMTPHELO= in
// the body, stay body text and give none.
INSTANTIATE_TEST_SUITE_P(
    , KeyInBodyTable,
    testing::Values(
        KeyInBodyCase{"None", "TO=<a@x.jp>\r\nBODYTEXT=\r\nplain\r\n CC=x\r\n", {}},
        KeyInBodyCase{"CcAndSubject", "BODYTEXT=\r\nl\r\nCC=ops@x.jp\r\nl2\r\nSUBJECT=x\r\n",
                      {":3" + kKeyInBody + "CC= の行として読みます。",
                       ":5" + kKeyInBody + "SUBJECT= の行として読みます。"}},
        KeyInBodyCase{"SecondBodyText", "BODYTEXT=\r\nBODYTEXT=\r\n",
                      {":2" + kKeyInBody + "BODYTEXT= の行として読みます。"}},
        // New keys after the body are body text: nothing to warn of.
        KeyInBodyCase{"NewKeysAreText", "BODYTEXT=\r\nBCC=a@x.jp\r\nSMTPHELO=x\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --body: the text as it stands, in the record's encoding; a body in the other encoding makes
// the record UTF-8, which carries both.
struct BodyCase {
    // encoding is the record's after the replace; fields is the summary then.
    const char* name;
    std::string definition;
    std::string body;
    klv::TTextEncoding encoding;  // the record's afterwards
    std::string fields;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ReplaceBodyTable : public testing::TestWithParam<BodyCase> {};

TEST_P(ReplaceBodyTable, TakesTheTextAsItStands) {
    ScratchDir dir;
    tvl::TMailData data;
    data.LoadDefinition(dir.write("r.def", GetParam().definition));
    // The whole text becomes the body, key lines included; "body.txt" is the source name an error
    // message would give in place of a path.
    data.ReplaceBody(GetParam().body, "body.txt");
    EXPECT_EQ(data.FEncoding, GetParam().encoding);
    EXPECT_EQ(Describe(data), GetParam().fields);
}

using klv::TTextEncoding;

// A UTF-8 body turns the record UTF-8 and converts its Windows-31J fields, as the BCC name shows;
// a Windows-31J body going into a UTF-8 record is converted; a leading mark is not body text; an
// ASCII body leaves a Windows-31J record as it is; an empty text clears the body.
INSTANTIATE_TEST_SUITE_P(
    , ReplaceBodyTable,
    testing::Values(
        BodyCase{"KeysAreText", "SUBJECT=s\r\nBODYTEXT=\r\nold\r\n",
                 "CC=ops-all@x.jp\nSUBJECT=x\nSMTP=relay.internal:25 に変更\n", TTextEncoding::Utf8,
                 "subject s; body [CC=ops-all@x.jp][SUBJECT=x][SMTP=relay.internal:25 に変更]"},
        BodyCase{"BothWindows31J", "SUBJECT=" + W("件名") + "\r\n", W("本文") + "\r\n\r\nTO=x\r\n",
                 TTextEncoding::Windows31J, "subject " + W("件名") + "; body [" + W("本文") + "][][TO=x]"},
        BodyCase{"BothUtf8WithMark", "SUBJECT=件名\r\n", "\xEF\xBB\xBF本文\r\n", TTextEncoding::Utf8,
                 "subject 件名; body [本文]"},
        BodyCase{"Utf8BodyMakesTheRecordUtf8", "SUBJECT=" + W("件名") + "\r\nBCC=" + W("監査") + "<a@x.jp>\r\n",
                 "本文\n", TTextEncoding::Utf8, "bcc [監査|a@x.jp]; subject 件名; body [本文]"},
        BodyCase{"Windows31JBodyIntoAUtf8Record", "SUBJECT=件名\r\n", W("本文") + "\r\n",
                 TTextEncoding::Utf8, "subject 件名; body [本文]"},
        BodyCase{"AsciiBodyKeepsTheRecord", "SUBJECT=" + W("件名") + "\r\n", "a\\b~\r\n",
                 TTextEncoding::Windows31J, "subject " + W("件名") + "; body [a\\b~]"},
        BodyCase{"EmptyBody", "BODYTEXT=\r\nold\r\n", "", TTextEncoding::Windows31J, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceBody, RefusesBytesOfNeitherEncodingNamingTheSource) {
    tvl::TMailData data;
    data.FBodyLines.add("kept");
    try {
        data.ReplaceBody("ok\n\x81\x20\n", "標準入力");
        ADD_FAILURE() << "taken";
    } catch (const klv::EConvertError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("標準入力:2: 1 バイト目の 0x81 は")) << e.what();
    }
    EXPECT_EQ(Describe(data), "body [kept]");
}

}  // namespace

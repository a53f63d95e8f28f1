#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "maildef/MailData.h"
#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"
#include "tests/support/ScratchDir.h"

namespace {

using testutil::ScratchDir;
using namespace std::string_literals;

std::string W(const std::string& utf8) { return klv::Windows31JFromUtf8(utf8); }

// The record as text, fields left at their initial values omitted: entries as [name|address],
// body lines as [line].
std::string Describe(const tvl::TMailData& d) {
    std::string smtp = d.FSMTPServer + ":" + std::to_string(d.FSMTPPort);
    std::string to, cc, body;
    for (std::size_t i = 0; i < d.ToCount(); ++i)
        to += "[" + d.ToName(i) + "|" + d.ToAddress(i) + "]";
    for (std::size_t i = 0; i < d.CcCount(); ++i)
        cc += "[" + d.CcName(i) + "|" + d.CcAddress(i) + "]";
    std::string from = "[" + d.FFromName + "|" + d.FFromAddress + "]";
    for (const std::string& line : d.FBodyLines) body += "[" + line + "]";
    std::string r;
    auto field = [&r](const char* key, const std::string& value, const char* initial) {
        if (value == initial) return;
        if (!r.empty()) r += "; ";
        r += std::string(key) + " " + value;
    };
    field("smtp", smtp, ":0");
    field("to", to, "");
    field("cc", cc, "");
    field("from", from, "[|]");
    field("subject", d.FSubject, "");
    field("security", d.FSettings.Security, "");
    field("cafile", d.FSettings.CaFile, "");
    field("fingerprint", d.FSettings.Fingerprint, "");
    field("user", d.FSettings.User, "");
    field("auth", d.FSettings.Auth, "");
    field("helo", d.FSettings.Helo, "");
    field("body", body, "");
    return r;
}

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

void PrintTo(const LoadCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class LoadTable : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, ReadsRecord) { EXPECT_EQ(Load(GetParam().file), GetParam().fields); }

const char* const kBodyOfThree = "subject s; body [l1][][l3]";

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
        LoadCase{"FromUnquotedNameIgnored", "FROM=\"A\"<a@x.jp>\r\nFROM=Taro<t@x.jp>\r\n",
                 "from [A|a@x.jp]"},
        LoadCase{"FromThreeItemsIgnored", "FROM=\"A\"<a@x.jp>,x\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Smtp, LoadTable,
    testing::Values(
        LoadCase{"ServerAndPort", "SMTP=mail.x.jp:587\r\n", "smtp mail.x.jp:587"},
        LoadCase{"PortAlone", "SMTP=25\r\n", "smtp :25"},
        LoadCase{"EmptyServer", "SMTP=:25\r\n", "smtp :25"},
        LoadCase{"SpacesBeforePort", "SMTP= mail: 25\r\n", "smtp  mail:25"},
        LoadCase{"HexPort", "SMTP=mail:$1F\r\n", "smtp mail:31"},
        LoadCase{"NegativePort", "SMTP=mail:-1\r\n", "smtp mail:-1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SmtpErrorCase {
    const char* name;
    std::string file;
    std::string message;
    std::string fields;  // what the record holds after the failed load
};

void PrintTo(const SmtpErrorCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

class SmtpErrorTable : public testing::TestWithParam<SmtpErrorCase> {};

TEST_P(SmtpErrorTable, StopsLoadWithConversionError) {
    ScratchDir dir;
    tvl::TMailData data;
    try {
        data.LoadDefinition(dir.write("mail.def", GetParam().file));
        ADD_FAILURE() << "loaded";
    } catch (const klv::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(Describe(data), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    SmtpLines, SmtpErrorTable,
    testing::Values(
        SmtpErrorCase{"HostAlone", "SMTP=mail.x.jp\r\n", "'mail.x.jp' は整数ではありません", ""},
        SmtpErrorCase{"TrailingBlank", "SMTP=mail:25 \r\n", "'25 ' は整数ではありません",
                      "smtp mail:0"},
        SmtpErrorCase{"EmptyValue", "SMTP=\r\n", "'' は整数ではありません", ""},
        // A server typed as host:port is saved with a second port, and does not load back.
        SmtpErrorCase{"SecondColon", "SMTP=mail:25:25\r\n", "'25:25' は整数ではありません",
                      "smtp mail:0"},
        SmtpErrorCase{"QuotedFromWindows31J", "SMTP=\x83\x7A\x83\x58\x83\x67\r\n",
                      "'ホスト' は整数ではありません", ""},
        SmtpErrorCase{"LaterLinesNotRead",
                      "SMTP=old:25\r\nSUBJECT=a\r\nSMTP=new:x\r\nSUBJECT=b\r\nBODYTEXT=\r\nl\r\n",
                      "'x' は整数ではありません", "smtp new:25; subject a"}),
    [](const auto& info) { return std::string(info.param.name); });

tvl::TMailData SampleRecord() {
    tvl::TMailData d;
    d.FSMTPServer = "mail.example.jp";
    d.FSMTPPort = 25;
    d.AddTo("Taro", "a@example.jp");
    d.AddTo(W("山田 太郎"), "b@example.jp");
    d.AddTo("", "c@example.jp");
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
    const std::string text = dir.read("out.def");
    // In table order; the unset SMTPCAFILE= is not written.
    EXPECT_NE(text.find("\r\nSUBJECT=" + W("【報告】表示") +
                        "\r\nSMTPSECURITY=starttls\r\nSMTPFINGERPRINT=sha256:00"
                        "\r\nSMTPUSER=report@example.jp\r\nSMTPAUTH=PLAIN"
                        "\r\nSMTPHELO=relay.example.jp\r\nBODYTEXT=\r\n"),
              std::string::npos)
        << text;

    tvl::TMailData loaded;
    loaded.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(loaded.FSettings, data.FSettings);
}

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
    EXPECT_EQ(dir.read("again.def"), klv::ReadWholeFile(fixture));
}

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
        SampleRecord().SaveDefinition(plain + "/mail.def");
        ADD_FAILURE() << "saved below a regular file";
    } catch (const klv::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル \"" + plain + "/mail.def\". " +
                                             std::strerror(ENOTDIR) + " を作成できません");
    }
}

}  // namespace

namespace {

const std::string kBom = "\xEF\xBB\xBF";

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

    const std::string uncreatable = dir.write("plain", "x") + "/mail.def";
    EXPECT_THROW(data.SaveDefinition(uncreatable), klv::EFCreateError);
    EXPECT_EQ(data.FEncoding, kW31J);
    EXPECT_EQ(data.FSubject, "\xC5\xB6");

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
    data.LoadDefinition(dir.write("in.def", "note \x82\xA0\r\nSUBJECT=\xC5\xB6\r\n"));
    ASSERT_EQ(data.FEncoding, kW31J);
    data.SaveDefinition(dir.path("out.def"));
    tvl::TMailData again;
    again.LoadDefinition(dir.path("out.def"));
    EXPECT_EQ(again.Utf8(again.FSubject), "ﾅｶ");
    EXPECT_TRUE(again.FByteOrderMark);
}

}  // namespace

// The mail definition file: text lines "KEY=value", CR LF at the end of every line, in
// Windows-31J or in UTF-8 (with or without a byte order mark), the file's bytes telling which.
//   SMTP=server:port   TO=/CC= comma text of name<address> items   FROM="name"<address>
//   SUBJECT=text       BODYTEXT=   followed by the body lines
// Newer files may hold connection settings (TConnectionSettings), BCC= and ATTACH= lines
// before BODYTEXT=.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "maildef/Addresses.h"
#include "maildef/MailData.h"
#include "maildef/RecipientText.h"
#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"
#include "support/IntegerText.h"
#include "support/TextLines.h"
#include "support/TextRoutines.h"

namespace tvl {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The connection settings' keys, in the order they are written.
struct TSettingKey {
    std::string_view Key;
    std::string TConnectionSettings::*Value;
};
constexpr TSettingKey kSettingKeys[] = {
    {"SMTPSECURITY=", &TConnectionSettings::Security},
    {"SMTPCAFILE=", &TConnectionSettings::CaFile},
    {"SMTPFINGERPRINT=", &TConnectionSettings::Fingerprint},
    {"SMTPUSER=", &TConnectionSettings::User},
    {"SMTPAUTH=", &TConnectionSettings::Auth},
    {"SMTPHELO=", &TConnectionSettings::Helo},
};

// The setting the key names, or nullptr.
std::string* SettingOf(TConnectionSettings& settings, std::string_view key) {
    for (const TSettingKey& setting : kSettingKeys)
        if (key == setting.Key) return &(settings.*setting.Value);
    return nullptr;
}

// The FROM= address as the second comma-text item: «<address>» as it is, or in quotes when
// it holds a blank, a comma or a quote, which would otherwise split it into more items, and a
// FROM= line of more than two items does not load.
std::string FromAddressItem(std::string_view address) {
    std::string item = EncloseInAngles(address);
    std::string joined = klv::JoinCommaText({item});
    return joined == item ? item : "," + joined;
}

// The keys that end a body: a line after BODYTEXT= that starts with one is read as that key.
constexpr std::string_view kBodyEndingKeys[] = {"SMTP=", "TO=", "CC=", "FROM=", "SUBJECT=", "BODYTEXT="};

bool EndsBody(std::string_view key) {
    for (std::string_view k : kBodyEndingKeys)
        if (key == k) return true;
    return false;
}

std::string KeyInBodyWarning(const std::string& path, std::size_t lineNumber, std::string_view key) {
    return path + ":" + std::to_string(lineNumber) + ": 警告: 本文 (BODYTEXT=) の後ですが、" +
           std::string(key) + " の行として読みます。本文をそのまま送るには --body で渡してください。";
}

// A password in the file would sit in backups, in version control and in every copy sent to a
// colleague; the load stops before any of it is kept.
[[noreturn]] void RefusePassword(const std::string& path, std::size_t lineNumber) {
    throw klv::EConvertError(path + ":" + std::to_string(lineNumber) +
                             ": SMTPPASSWORD= は使えません。パスワードは定義ファイルに書かず、"
                             "キーリング (tarvelle --store-password 定義ファイル)、~/.netrc、"
                             "--password-command か端末での入力で渡します。");
}

// The text a reader takes from a file's bytes: a NUL ends it.
std::string_view TextOf(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

bool ReadsBackAsUtf8(std::string_view bytes) {
    const klv::TDetectedEncoding detected = klv::DetectEncoding(TextOf(bytes));
    return detected.Encoding == klv::TTextEncoding::Utf8 && !detected.Invalid;
}

// A file that is text in neither encoding would be sent as garbled characters.
[[noreturn]] void RefuseBytes(const std::string& path, const klv::TInvalidByte& place) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", place.Byte);
    throw klv::EConvertError(path + ":" + std::to_string(place.Line) + ": " +
                             std::to_string(place.Column) + " バイト目の " + byte +
                             " は Windows-31J の文字にも UTF-8 の文字にもなりません。"
                             "定義ファイルは Windows-31J か UTF-8 で保存してください。");
}

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += value;
    out += kCrLf;
}

}  // namespace

void TMailData::LoadDefinition(const std::string& path, std::vector<std::string>* warnings) {
    const std::string bytes = klv::ReadWholeFile(path);
    std::string_view text = TextOf(bytes);
    const klv::TDetectedEncoding detected = klv::DetectEncoding(text);
    if (detected.Invalid) RefuseBytes(path, *detected.Invalid);
    FEncoding = detected.Encoding;
    FByteOrderMark = detected.ByteOrderMark;
    if (FByteOrderMark) text.remove_prefix(klv::kUtf8ByteOrderMark.size());
    FBodyLines.clear();
    FAttachLines.clear();
    FPath = path;
    FKeyLines.clear();
    ReadLines(text, path, warnings);
}

void TMailData::ReplaceBody(std::string_view bytes, const std::string& name) {
    std::string_view text = TextOf(bytes);
    const klv::TDetectedEncoding detected = klv::DetectEncoding(text);
    if (detected.Invalid) RefuseBytes(name, *detected.Invalid);
    if (detected.ByteOrderMark) text.remove_prefix(klv::kUtf8ByteOrderMark.size());
    klv::StringList lines;
    klv::ForEachLine(text, [&lines](std::string_view line) { lines.add(std::string(line)); });
    if (detected.Encoding != FEncoding) {
        if (FEncoding == klv::TTextEncoding::Windows31J) *this = Utf8Record();
        else
            for (std::size_t i = 0; i < lines.size(); ++i)
                lines[i] = klv::Utf8FromWindows31J(lines[i]);
    }
    FBodyLines = std::move(lines);
}

void TMailData::ReadLines(std::string_view text, const std::string& path,
                          std::vector<std::string>* warnings) {
    bool inBody = false;
    bool bodySeen = false;
    std::size_t lineNumber = 0;
    klv::ForEachLine(text, [&](std::string_view line) {
        ++lineNumber;
        // Keys match byte for byte at the start of the line, "=" included.
        auto eq = line.find('=');
        bool hasEquals = eq != std::string_view::npos;
        std::string_view key = hasEquals ? line.substr(0, eq + 1) : std::string_view();
        std::string_view value = hasEquals ? line.substr(eq + 1) : line;
        bool isKey = true;
        if (bodySeen && warnings && EndsBody(key))
            warnings->push_back(KeyInBodyWarning(path, lineNumber, key));
        if (key == "SMTP=") ReadSMTPLine(value, path + ":" + std::to_string(lineNumber) + ": ");
        else if (key == "TO=") ReadRecipients(value, FToList);
        else if (key == "CC=") ReadRecipients(value, FCcList);
        else if (key == "FROM=") ReadFromLine(value);
        else if (key == "SUBJECT=") FSubject = value;
        else if (std::string* setting = bodySeen ? nullptr : SettingOf(FSettings, key))
            *setting = value;
        else if (!bodySeen && key == "BCC=") ReadRecipients(value, FBccList);
        else if (!bodySeen && key == "ATTACH=") ReadAttachLine(value, path, lineNumber);
        else if (!bodySeen && key == "SMTPPASSWORD=") RefusePassword(path, lineNumber);
        else isKey = key == "BODYTEXT=";

        if (isKey) {
            FKeyLines.insert_or_assign(std::string(key), lineNumber);
            inBody = key == "BODYTEXT=";
            bodySeen = bodySeen || inBody;
        } else if (inBody) {
            FBodyLines.add(std::string(line));
        }
    });
}

void TMailData::ReadSMTPLine(std::string_view value, const std::string& where) {
    auto colon = value.find(':');
    if (colon == std::string_view::npos) {
        FSMTPServer.clear();
        throw klv::EConvertError(where + "SMTP=: \"" + Utf8(value) +
                                 "\" has no port (SMTP=host:port)");
    }
    FSMTPServer = value.substr(0, colon);
    const std::string_view port = value.substr(colon + 1);
    const std::optional<std::int32_t> number = klv::TryStrToInt(port);
    if (!number)
        throw klv::EConvertError(where + "SMTP=: \"" + Utf8(port) +
                                 "\" is not a port number (SMTP=host:port)");
    FSMTPPort = *number;
}

void TMailData::ReadAttachLine(std::string_view value, const std::string& path,
                               std::size_t line) {
    namespace fs = std::filesystem;
    const fs::path file(Utf8(value));
    const fs::path folder = fs::path(path).parent_path();
    const std::string resolved = file.is_absolute() || folder.empty() ? file.string()
                                                                      : (folder / file).string();
    FAttachLines.push_back({std::string(value), resolved, line});
}

void TMailData::ReadRecipients(std::string_view value, klv::StringList& list) {
    list.clear();
    for (std::string& entry : RecipientEntries(value)) list.add(std::move(entry));
}

// The first format's FROM="name"<address> (two items) is read as it always was; any other
// value takes the one recipient it names, if it names exactly one.
void TMailData::ReadFromLine(std::string_view value) {
    auto items = klv::SplitCommaText(value);
    if (items.size() == 2) {
        FFromName = std::move(items[0]);
        FFromAddress = StripAngles(items[1]);
        return;
    }
    const std::vector<std::string> entries = RecipientEntries(value);
    if (entries.empty()) return;
    const klv::StringList one{entries.size() == 1 ? entries[0] : std::string()};
    FFromName = one.name(0);
    FFromAddress = EntryAddress(one, 0);
}

std::string TMailData::RecipientsText(const klv::StringList& list) {
    std::vector<std::string> items;
    items.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        items.push_back(list.name(i) + EncloseInAngles(EntryAddress(list, i)));
    return klv::JoinCommaText(items);
}

void TMailData::SaveDefinition(const std::string& path) {
    std::string out = FileText();
    // Windows-31J bytes that are well-formed UTF-8 would be read back as UTF-8, and the
    // characters would change: such a record is saved in UTF-8, its byte order mark leaving no
    // doubt.
    if (FEncoding == klv::TTextEncoding::Windows31J && ReadsBackAsUtf8(out)) {
        TMailData utf8 = Utf8Record();
        klv::WriteWholeFile(path, std::string(klv::kUtf8ByteOrderMark) + utf8.FileText());
        *this = std::move(utf8);
        return;
    }
    if (FEncoding == klv::TTextEncoding::Utf8 && FByteOrderMark)
        out.insert(0, klv::kUtf8ByteOrderMark);
    klv::WriteWholeFile(path, out);
}

TMailData TMailData::Utf8Record() const {
    TMailData r = *this;
    auto convert = [](std::string& text) { text = klv::Utf8FromWindows31J(text); };
    for (auto* list : {&r.FToList, &r.FCcList, &r.FBccList, &r.FBodyLines})
        for (std::size_t i = 0; i < list->size(); ++i) convert((*list)[i]);
    for (std::string* text : {&r.FSMTPServer, &r.FSubject, &r.FFromName, &r.FFromAddress})
        convert(*text);
    for (const TSettingKey& setting : kSettingKeys) convert(r.FSettings.*setting.Value);
    for (TAttachLine& line : r.FAttachLines) convert(line.Value);
    r.FEncoding = klv::TTextEncoding::Utf8;
    r.FByteOrderMark = true;
    return r;
}

std::string TMailData::FileText() const {
    std::size_t bodySize = 0;
    for (const std::string& line : FBodyLines) bodySize += line.size() + kCrLf.size();
    std::string out;
    out.reserve(bodySize + 512);
    AppendLine(out, "SMTP=", FSMTPServer + ":" + std::to_string(FSMTPPort));
    AppendLine(out, "TO=", RecipientsText(FToList));
    AppendLine(out, "CC=", RecipientsText(FCcList));
    if (!FBccList.empty()) AppendLine(out, "BCC=", RecipientsText(FBccList));
    AppendLine(out, "FROM=",
               klv::QuotedText(FFromName, false, true) + FromAddressItem(FFromAddress));
    AppendLine(out, "SUBJECT=", FSubject);
    for (const TSettingKey& setting : kSettingKeys)
        if (const std::string& value = FSettings.*setting.Value; !value.empty())
            AppendLine(out, setting.Key, value);
    for (const TAttachLine& line : FAttachLines) AppendLine(out, "ATTACH=", line.Value);
    AppendLine(out, "BODYTEXT=", "");
    for (const std::string& line : FBodyLines) AppendLine(out, "", line);
    return out;
}

}  // namespace tvl

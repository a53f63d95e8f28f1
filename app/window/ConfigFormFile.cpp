// The window's file actions: checking the entries, saving (then offering to send), loading,
// clearing.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextBlock>
#include <filesystem>
#include <vector>

#include "app/window/AddressTableModel.h"
#include "app/window/AttachmentGroup.h"
#include "app/window/AttachmentTableModel.h"
#include "app/window/ConfigForm.h"
#include "app/window/FormText.h"
#include "app/window/Prompts.h"
#include "app/window/ServerLoginBox.h"
#include "mail/smtp/HeloName.h"
#include "mail/smtp/TlsPolicy.h"
#include "maildef/Addresses.h"
#include "maildef/MailData.h"
#include "support/Exceptions.h"

namespace tvl {

namespace {

namespace fs = std::filesystem;

// An entry the window refuses to save, with the control that gets the focus.
struct TInputError {
    // The control that gets the focus, and the cursor for a body line, when TakeEntries refuses
    // the entries; for list and attachment rows it is the grid.
    QWidget* Field;
    QString Text;
    int BodyLine = -1;  // 0-based line of the body editor to put the cursor on
    // TakeEntries offers UTF-8 only for such an error, and only while the record is Windows-31J;
    // any other error gets a plain error box.
    bool Unencodable = false;  // a text the record's encoding cannot carry
};

// The keys of the definition file: a body line starting with one is read back as that key.
constexpr const char* DefinitionKeys[] = {"SMTP=", "TO=", "CC=", "FROM=", "SUBJECT=", "BODYTEXT="};

using TLoadedBytes = QHash<QString, std::string>;

// Appended to an encoding error in the confirmation box a save shows; declining keeps Windows-31J
// and only moves the focus.
const QString Utf8Question = QStringLiteral(
    "\r\nUTF-8 で保存しますか？ (Windows-31J のファイルしか読めないツールでは読めなくなります)");

// The bytes `text` is written as: first the bytes it was loaded from, then a refusal of NUL, then
// a fresh conversion to `encoding`.
std::string FieldBytes(const TLoadedBytes& loaded, klv::TTextEncoding encoding, QWidget* field,
                       const QString& label, const QString& text) {
    // The lookup comes first because a text read from one of two codes for the same character
    // could convert anew to the other code.
    if (auto found = loaded.constFind(text); found != loaded.cend()) return *found;
    // Reading a definition stops at a NUL byte.
    if (text.contains(QChar(u'\0')))
        throw TInputError{field, label + QStringLiteral("に NUL 文字 (U+0000) は保存できません。")};
    // A conversion failure becomes an Unencodable error with the converter's message, so
    // TakeEntries can retry the record in UTF-8.
    try {
        return ToFileText(text, encoding);
    } catch (const klv::EEncodingError& e) {
        throw TInputError{field, label + u'の' + QString::fromUtf8(e.what()) + u'。', -1, true};
    }
}

// Adds each row in table order, name then address; a failing field throws with rows already added,
// which is why TakeEntries starts its retry from a fresh TMailData.
void AddRows(const TLoadedBytes& loaded, QTableView* grid, const QString& label,
             const TAddressTableModel& table, TMailData& data,
             void (TMailData::*add)(std::string_view, std::string_view)) {
    for (int row = 0; row < table.Count(); ++row)
        (data.*add)(FieldBytes(loaded, data.FEncoding, grid, label, table.MailName(row)),
                    FieldBytes(loaded, data.FEncoding, grid, label, table.MailAddress(row)));
}

// The first character of `path` that the record's encoding reads back as another, which would
// make the saved line name another file (〜 U+301C comes back from Windows-31J as ～ U+FF5E).
void CheckPathReadsBack(klv::TTextEncoding encoding, QWidget* field, const QString& label, const QString& path) {
    // Whole code points, so a character outside the BMP is converted as one character and not as
    // two surrogate halves.
    for (char32_t c : path.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        // A character that converts and reads back as itself names the same file; reached only
        // after the whole path converted, so each character has a form.
        if (FromFileText(ToFileText(character, encoding), encoding) == character) continue;
        // Upper-case hex padded to four digits, e.g. 〜 gives "301C".
        const QString code = QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        throw TInputError{field, label + QStringLiteral("の文字「%1」(U+%2) は Windows-31J では別の文字に"
                                                        "読み戻され、別のファイルを指してしまいます。")
                                     .arg(character, code),
                          -1, true};
    }
}

// The list's ATTACH= lines: a loaded row's line as it was (in `lineEncoding`, converted when
// the record is turned into UTF-8); a file added here as its absolute path in the record's
// encoding.
std::vector<TAttachLine> AttachLines(const TLoadedBytes& loaded, klv::TTextEncoding encoding,
                                     klv::TTextEncoding lineEncoding, QTableView* grid,
                                     const TAttachmentTableModel& table) {
    const QString label = QStringLiteral("添付ファイル");
    std::vector<TAttachLine> lines;
    for (int row = 0; row < table.Count(); ++row) {
        // A row read from a file keeps its line as written, so a relative path stays relative.
        if (const std::optional<TAttachLine>& line = table.Line(row)) {
            lines.push_back(*line);
            // The record became UTF-8 on TakeEntries' retry while the loaded lines are still in
            // the window's encoding, so their bytes are converted.
            if (encoding != lineEncoding) lines.back().Value = klv::Utf8From(lineEncoding, line->Value);
            continue;
        }
        const QString& path = table.Path(row);
        std::string value = FieldBytes(loaded, encoding, grid, label, path);
        // Only when the whole path does not read back does CheckPathReadsBack look for the
        // character to blame.
        if (FromFileText(value, encoding) != path) CheckPathReadsBack(encoding, grid, label, path);
        lines.push_back({std::move(value), path.toUtf8().toStdString()});
    }
    return lines;
}

// ATTACH= lines are read from their definition's folder: a relative line of a file loaded from
// `from`, saved into another folder, would name another file there (or none), so it is written
// as the absolute path of the file it names.
void KeepAttachmentsOf(TMailData& data, const std::string& from, const fs::path& to) {
    std::error_code error;
    // Nothing to do when no file was loaded or saved, or when the new file is in the same folder;
    // weakly_canonical lets "a/../b" and "b" compare equal.
    if (from.empty() || fs::weakly_canonical(from, error) == fs::weakly_canonical(to, error)) return;
    std::vector<TAttachLine> lines = data.AttachLines();
    // A line starting with "/" is already absolute; any other is replaced by the absolute form of
    // its Path.
    for (TAttachLine& line : lines)
        if (!line.Value.starts_with('/'))
            line.Value = ToFileText(QString::fromStdString(fs::absolute(line.Path).string()), data.FEncoding);
    data.SetAttachLines(std::move(lines));
}

// True only for an existing regular file with no write bit for anyone; a missing file or a status
// error gives false, so a new file is never made writable first.
bool IsReadOnly(const fs::path& file) {
    constexpr auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    return !ec && fs::is_regular_file(status) && (status.permissions() & write) == fs::perms::none;
}

// Making read-only removes all three write bits, but making writable adds only the owner's; a
// failure throws, and the save's caller shows it.
void SetReadOnly(const fs::path& file, bool readOnly) {
    constexpr auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    if (readOnly)
        fs::permissions(file, write, fs::perm_options::remove, ec);
    else
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec)
        throw klv::EFCreateError("ファイル \"" + file.string() + "\" の読み取り専用属性を変更できません。" +
                                 ec.message());
}

struct TRowTexts {
    QString Name;
    QString Address;
};

// A loaded definition in the window's texts, converted whole before any control changes.
struct TFormEntries {
    std::vector<TRowTexts> To;
    std::vector<TRowTexts> Cc;
    std::vector<TRowTexts> Bcc;
    QString FromName, FromAddress, Subject, Server, Body;
    int Port = 0;
    // Filled as security, user, auth, CA file, fingerprint, HELO.
    TServerEntries Connection;
};

// Converts the bytes and remembers them under their text.
QString Loaded(TLoadedBytes& loaded, klv::TTextEncoding encoding, const std::string& bytes) {
    // Keys are whole field texts: two fields with the same text but different bytes keep only the
    // later bytes.
    QString text = FromFileText(bytes, encoding);
    loaded.insert(text, bytes);
    return text;
}

// Converts every field into a fresh map before any control changes, so a throw here leaves the
// window and FLoadedBytes as they were.
TFormEntries EntriesOf(const TMailData& data, TLoadedBytes& loaded) {
    auto text = [&](const std::string& bytes) { return Loaded(loaded, data.FEncoding, bytes); };
    TFormEntries e;
    for (std::size_t i = 0; i < data.ToCount(); ++i)
        e.To.push_back({text(data.ToName(i)), text(data.ToAddress(i))});
    for (std::size_t i = 0; i < data.CcCount(); ++i)
        e.Cc.push_back({text(data.CcName(i)), text(data.CcAddress(i))});
    for (std::size_t i = 0; i < data.BccCount(); ++i)
        e.Bcc.push_back({text(data.BccName(i)), text(data.BccAddress(i))});
    e.FromName = text(data.FFromName);
    e.FromAddress = text(data.FFromAddress);
    e.Subject = text(data.FSubject);
    e.Server = text(data.FSMTPServer);
    const TConnectionSettings& c = data.FSettings;
    e.Connection = {text(c.Security), text(c.User),        text(c.Auth),
                    text(c.CaFile),   text(c.Fingerprint), text(c.Helo)};
    // Lines are joined with "\n" to match the split on saving; an empty line list gives an empty
    // body, which saves back as one empty line.
    for (std::size_t i = 0; i < data.FBodyLines.size(); ++i) {
        if (i > 0) e.Body += u'\n';
        e.Body += text(data.FBodyLines[i]);
    }
    // The port editor would clamp it, and the next save would write another port.
    if (data.FSMTPPort < 1 || data.FSMTPPort > 65535)
        throw klv::ERangeError("SMTP ポート番号 " + std::to_string(data.FSMTPPort) +
                               " は 1 ～ 65535 の範囲にありません");
    e.Port = data.FSMTPPort;
    return e;
}

// Clears, refills, and makes the first row's name cell current when there are rows; an empty list
// leaves no current row.
void FillTable(TAddressTableModel& table, QTableView& grid, const std::vector<TRowTexts>& rows) {
    table.Clear();
    for (const TRowTexts& row : rows) table.Append(row.Name, row.Address);
    if (!rows.empty()) grid.setCurrentIndex(table.index(0, TAddressTableModel::colMailName));
}

}  // namespace

// Checks in a fixed order and throws at the first failure, so that order decides which field is
// reported and focused.
void T_ConfigForm::ValidateInput() {
    if (memTO->Count() == 0)
        throw TInputError{btnTOAdd, QStringLiteral("宛先（To）は、最低ひとつ必要です。")};
    bool valid = false;
    try {
        // The address is checked in the record's encoding; one that cannot be converted counts as
        // invalid.
        valid = IsValidMailAddress(ToFileText(BlankTrimmed(edtFromAddress->text()), FEncoding));
    } catch (const klv::EEncodingError&) {
    }
    if (!valid)
        throw TInputError{edtFromAddress,
                          QString::fromStdString(MailAddressErrorText("「From メールアドレス」"))};
    const QString server = BlankTrimmed(edtSMTPServer->text());
    if (server.isEmpty())
        throw TInputError{edtSMTPServer, QStringLiteral("SMTP サーバを指定してください。")};
    // The file keeps server and port as server:port and splits at the first ":".
    if (server.contains(u':'))
        throw TInputError{edtSMTPServer,
                          QStringLiteral("SMTP サーバに「:」は入力できません。"
                                         "ポート番号は「SMTP ポート番号」に入力してください。")};
    const TServerEntries connection = pnlServerLogin->Entries();
    // The HELO name and fingerprint are optional; only a non-blank entry is checked.
    if (const QString helo = BlankTrimmed(connection.Helo);
        !helo.isEmpty() && !ruzo::IsEhloArgument(helo.toStdString()))
        throw TInputError{pnlServerLogin->edtHelo,
                          QStringLiteral("HELO 名「%1」はホスト名でもアドレスリテラルでもありません。").arg(helo)};
    if (const QString pin = BlankTrimmed(connection.Fingerprint);
        !pin.isEmpty() && !ruzo::ParseFingerprint(pin.toStdString()))
        throw TInputError{pnlServerLogin->edtFingerprint,
                          QStringLiteral("証明書のフィンガープリントは「sha256:」と 64 桁の 16 進数で"
                                         "入力してください。")};
    const QStringList lines = memBodyText->toPlainText().split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (const char* key : DefinitionKeys)
            if (lines[i].startsWith(QLatin1String(key)))
                throw TInputError{memBodyText,
                                  QStringLiteral("本文の %1 行目が「%2」で始まっています。"
                                                 "読み込むときに本文として読まれないため、保存できません。")
                                      .arg(i + 1)
                                      .arg(QLatin1String(key)),
                                  static_cast<int>(i)};
}

// Appends to `data`, so it must start empty. Without loaded bytes, every text is converted anew,
// which the UTF-8 retry needs.
void T_ConfigForm::FormToMailData(TMailData& data, bool useLoadedBytes) const {
    const TLoadedBytes none;
    const TLoadedBytes& loaded = useLoadedBytes ? FLoadedBytes : none;
    auto bytes = [&](QWidget* field, const QString& label, const QString& text) {
        return FieldBytes(loaded, data.FEncoding, field, label, text);
    };
    AddRows(loaded, grdTO, QStringLiteral("To アドレスリスト"), *memTO, data, &TMailData::AddTo);
    AddRows(loaded, grdCC, QStringLiteral("Cc アドレスリスト"), *memCC, data, &TMailData::AddCc);
    AddRows(loaded, grdBCC, QStringLiteral("Bcc アドレスリスト"), *memBCC, data, &TMailData::AddBcc);
    // The From fields, server and login entries are trimmed of blanks, but the subject and body
    // lines are kept exactly as typed.
    data.FFromName = bytes(edtFromName, QStringLiteral("From 名前"), BlankTrimmed(edtFromName->text()));
    data.FFromAddress = bytes(edtFromAddress, QStringLiteral("From メールアドレス"),
                              BlankTrimmed(edtFromAddress->text()));
    data.FSubject = bytes(edtSubject, QStringLiteral("件名"), edtSubject->text());
    // The typed lines, not the editor's display wrapping.
    for (const QString& line : memBodyText->toPlainText().split(u'\n'))
        data.FBodyLines.add(bytes(memBodyText, QStringLiteral("本文"), line));
    data.FSMTPServer = bytes(edtSMTPServer, QStringLiteral("SMTP サーバ"), BlankTrimmed(edtSMTPServer->text()));
    data.FSMTPPort = edtSMTPPort->value();
    const TServerEntries c = pnlServerLogin->Entries();
    const TServerLoginBox& box = *pnlServerLogin;
    data.FSettings = {bytes(box.cmbSecurity, QStringLiteral("暗号化"), c.Security),
                      bytes(box.edtCaFile, QStringLiteral("CA ファイル"), BlankTrimmed(c.CaFile)),
                      bytes(box.edtFingerprint, QStringLiteral("証明書のフィンガープリント"),
                            BlankTrimmed(c.Fingerprint)),
                      bytes(box.edtUser, QStringLiteral("ユーザー名"), BlankTrimmed(c.User)),
                      bytes(box.cmbAuth, QStringLiteral("認証方式"), c.Auth),
                      bytes(box.edtHelo, QStringLiteral("HELO 名"), BlankTrimmed(c.Helo))};
    // The record's encoding and the window's are passed apart, so loaded ATTACH= lines can be
    // converted when they differ.
    data.SetAttachLines(AttachLines(loaded, data.FEncoding, FEncoding, gbxAttach->grdAttach, *gbxAttach->memAttach));
}

// The first pass uses the window's encoding and loaded bytes. A Windows-31J record with an
// unencodable text is retried in UTF-8, at once for a send, or after the user agrees for a save.
bool T_ConfigForm::TakeEntries(TMailData& data, bool forFile) {
    auto focus = [this](const TInputError& e) {
        e.Field->setFocus();
        // Only the body-key check sets BodyLine; the cursor then lands at the start of that line.
        if (e.BodyLine >= 0)
            memBodyText->setTextCursor(QTextCursor(memBodyText->document()->findBlockByNumber(e.BodyLine)));
        return false;
    };
    auto refuse = [this, &focus](const TInputError& e) {
        FPrompts.Show(this, ErrorBox(e.Text));
        return focus(e);
    };
    try {
        ValidateInput();
        data.FEncoding = FEncoding;
        data.FByteOrderMark = FByteOrderMark;
        FormToMailData(data, true);
        return true;
    } catch (const TInputError& e) {
        // Errors that are not about encoding, or that come from a record already in UTF-8, end
        // here with an error box.
        if (!e.Unencodable || FEncoding != klv::TTextEncoding::Windows31J) return refuse(e);
        if (forFile && !FPrompts.Show(this, ConfirmationBox(e.Text + Utf8Question)))
            return focus(e);
    }
    // A file of the same characters in UTF-8; a send without a file goes so at once.
    data = TMailData();
    data.FEncoding = klv::TTextEncoding::Utf8;
    try {
        FormToMailData(data, false);
        return true;
    } catch (const TInputError& e) {  // a NUL character
        return refuse(e);
    }
}

void T_ConfigForm::acnSaveToFileExecute() {
    TMailData data;
    if (!TakeEntries(data, true)) return;
    // The entries are checked before the file name is asked for; an empty name means the dialog
    // was cancelled.
    const QString path = FPrompts.AskSaveFileName(this);
    if (path.isEmpty()) return;
    try {
        SaveAndOfferSend(path, data);
    } catch (const std::exception& e) {
        FPrompts.Show(this, ErrorBox(QString::fromUtf8(e.what())));
    }
}

void T_ConfigForm::SaveAndOfferSend(const QString& path, TMailData& data) {
    const fs::path file(QFile::encodeName(path).toStdString());
    const std::string folder = file.parent_path().string();
    // A file this window left read-only gets its owner write bit back before it is overwritten.
    if (IsReadOnly(file)) SetReadOnly(file, false);
    // Uses the folder from before this save, since relative lines are read from there.
    KeepAttachmentsOf(data, FDefinitionFolder, folder);
    data.SaveDefinition(file.string());
    // Follows the encoding and ATTACH= lines actually written, which may be UTF-8 after
    // TakeEntries' retry.
    AdoptEncoding(data);
    SetReadOnly(file, true);
    ShowFileInTitle(path);
    // The folder and title change only after a successful save.
    FDefinitionFolder = folder;
    // A keyring failure throws after the file is written, and the save's caller shows it.
    KeepPasswordIfAsked(data);
    if (!FPrompts.Show(this, ConfirmationBox(QStringLiteral("保存しました。\r\n今すぐにメールを送信しますか？"))))
        return;
    Send(data, folder);
}

void T_ConfigForm::AdoptEncoding(const TMailData& saved) {
    // A Windows-31J record saved as UTF-8 (its bytes would have read back as UTF-8): the
    // remembered Windows-31J bytes are of no use to a UTF-8 file, whose texts convert exactly.
    if (saved.FEncoding != FEncoding) FLoadedBytes.clear();
    // The next save writes the lines as saved, including those made absolute by KeepAttachmentsOf.
    gbxAttach->memAttach->Adopt(saved.AttachLines());
    FEncoding = saved.FEncoding;
    FByteOrderMark = saved.FByteOrderMark;
}

void T_ConfigForm::ShowFileInTitle(const QString& path) {
    const QString title = QStringLiteral("簡易メール送信ツール - タルヴェル");
    // E.g. a path ending in "mail.def" gives "mail.def - " before the program's title.
    setWindowTitle(path.isEmpty() ? title : QFileInfo(path).fileName() + QStringLiteral(" - ") + title);
}

void T_ConfigForm::acnLoadFromFileExecute() {
    const QString path = FPrompts.AskOpenFileName(this);
    // An empty path means the dialog was cancelled; an exception from LoadFile is not caught here.
    if (!path.isEmpty()) LoadFile(path);
}

// The title and folder change only after MailDataToForm succeeds.
void T_ConfigForm::LoadFile(const QString& path) {
    TMailData data;
    data.LoadDefinition(QFile::encodeName(path).toStdString());
    MailDataToForm(data);
    ShowFileInTitle(path);
    FDefinitionFolder = fs::path(QFile::encodeName(path).toStdString()).parent_path().string();
}

// EntriesOf runs before any state or control changes, so a bad file leaves the window as it was.
void T_ConfigForm::MailDataToForm(const TMailData& data) {
    TLoadedBytes loaded;
    const TFormEntries e = EntriesOf(data, loaded);
    FLoadedBytes = std::move(loaded);
    FEncoding = data.FEncoding;
    FByteOrderMark = data.FByteOrderMark;
    FillTable(*memTO, *grdTO, e.To);
    FillTable(*memCC, *grdCC, e.Cc);
    FillTable(*memBCC, *grdBCC, e.Bcc);
    // Rows loaded with their lines, which AttachLines writes back unchanged.
    gbxAttach->memAttach->Load(data.AttachLines());
    edtFromName->setText(e.FromName);
    edtFromAddress->setText(e.FromAddress);
    edtSubject->setText(e.Subject);
    edtSMTPServer->setText(e.Server);
    edtSMTPPort->setValue(e.Port);
    pnlServerLogin->SetEntries(e.Connection);
    memBodyText->setPlainText(e.Body);
}

// Returns to a new definition: Windows-31J without a BOM, no folder, port 25 and the keyring box
// unchecked.
void T_ConfigForm::acnClearExecute() {
    memTO->Clear();
    memCC->Clear();
    memBCC->Clear();
    gbxAttach->memAttach->Clear();
    // Keeps bytes remembered from the old file out of later saves.
    FLoadedBytes.clear();
    // With no folder, a send finds a relative SMTPCAFILE= in the working folder, and
    // KeepAttachmentsOf leaves lines alone.
    FDefinitionFolder.clear();
    FEncoding = klv::TTextEncoding::Windows31J;
    FByteOrderMark = false;
    for (QLineEdit* editor : {edtFromName, edtFromAddress, edtSubject, edtSMTPServer}) editor->clear();
    edtSMTPPort->setValue(25);
    pnlServerLogin->SetEntries({});
    pnlServerLogin->edtPassword->clear();
    pnlServerLogin->chkKeyring->setChecked(false);
    memBodyText->clear();
    ShowFileInTitle({});
}

}  // namespace tvl

#pragma once
// One mail definition: recipients, sender, subject, body, SMTP server and the file to attach,
// with the definition file that stores it. All texts are byte strings in the record's
// encoding (FEncoding), kept as they are read or set.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/StringList.h"
#include "support/TextEncoding.h"

namespace tvl {

// How to reach the server, beyond SMTP=: keys that files written since the first format may
// hold. Each is read only before the first BODYTEXT= line (so text glued onto a template never
// sets one) and written only when set, between SUBJECT= and BODYTEXT=, where older readers skip
// it. Empty means not set.
struct TConnectionSettings {
    std::string Security;     // SMTPSECURITY=: tls, starttls or none
    std::string CaFile;       // SMTPCAFILE=: PEM certificates to trust instead of the system's
    std::string Fingerprint;  // SMTPFINGERPRINT=: sha256: of the one server certificate accepted
    std::string User;  // SMTPUSER=: log in as this user; empty: no login
    std::string Auth;  // SMTPAUTH=: the login mechanism; empty: PLAIN if offered, else LOGIN
    std::string Helo;  // SMTPHELO=: the name given in EHLO and HELO instead of the machine's own

    bool operator==(const TConnectionSettings&) const = default;
};

// An ATTACH= line: one file to attach, before the files the caller adds.
struct TAttachLine {
    std::string Value;     // as written, in the record's encoding; saved back unchanged
    std::string Path;      // the file as UTF-8, a relative value taken from the definition's folder
    std::size_t Line = 0;  // its line in the definition file

    bool operator==(const TAttachLine&) const = default;
};

class TMailData {
public:
    // Recipient entries are stored as name + "=" + address; reading one splits it at its
    // first "=", so a name holding "=" does not come back whole. Indexes are 0-based.
    void AddTo(std::string_view name, std::string_view address);
    void AddCc(std::string_view name, std::string_view address);
    void AddBcc(std::string_view name, std::string_view address);
    std::size_t ToCount() const { return FToList.size(); }
    std::size_t CcCount() const { return FCcList.size(); }
    std::size_t BccCount() const { return FBccList.size(); }
    std::string ToName(std::size_t index) const;
    std::string CcName(std::size_t index) const;
    std::string BccName(std::size_t index) const;
    // An entry without "=" (a bare item in a hand-written file) is all address.
    std::string ToAddress(std::size_t index) const;
    std::string CcAddress(std::size_t index) const;
    std::string BccAddress(std::size_t index) const;
    void ClearTo() { FToList.clear(); }
    void ClearCc() { FCcList.clear(); }

    // The ATTACH= lines, which the window shows in its attachment list.
    const std::vector<TAttachLine>& AttachLines() const { return FAttachLines; }
    void SetAttachLines(std::vector<TAttachLine> lines) { FAttachLines = std::move(lines); }

    // The files to attach, in order: those of the ATTACH= lines, then FAttachFiles.
    std::vector<std::string> AttachmentPaths() const;

    // "PATH:LINE: " of the last line that set `key` ("TO=", "SMTP=", ...) in the loaded file;
    // "PATH: " when no line did; empty for a record that was not loaded.
    std::string Where(std::string_view key) const;
    // The path LoadDefinition read, as given; empty for a record that was not loaded.
    const std::string& DefinitionPath() const { return FPath; }

    // Reads a definition file (replacing the body and the ATTACH= lines; each other key read
    // replaces its value), in the encoding klv::DetectEncoding finds (FEncoding and
    // FByteOrderMark tell which; texts keep the file's bytes, without the byte order mark).
    // Raises klv::EFOpenError or, for a file that is text in neither encoding, klv::EConvertError
    // «PATH:LINE: COLUMN バイト目の 0xNN は …», both with the record unchanged; other
    // klv::EConvertErrors: for an SMTP= line without a usable port the load stops at that line,
    // with the server already taken from it; an SMTPPASSWORD= line (passwords never live in
    // the file) is refused with «PATH:LINE: …» and where passwords go.
    // A line of one of the six keys (SMTP=, TO=, CC=, FROM=, SUBJECT=, BODYTEXT=) after the
    // first BODYTEXT= is read as that key, as always, and adds «PATH:LINE: 警告: …» to
    // `warnings` when given.
    void LoadDefinition(const std::string& path, std::vector<std::string>* warnings = nullptr);
    // Makes the text of `bytes` the body, as it stands: no line is read as a key. The bytes are
    // read as a definition file's (klv::DetectEncoding; `name` and the line in the
    // klv::EConvertError of an invalid byte). A body in an encoding other than the record's
    // turns the record into UTF-8 (Windows-31J texts convert exactly, the other way round they
    // may not), so the record stays in one encoding.
    void ReplaceBody(std::string_view bytes, const std::string& name);
    // Writes the definition file anew, CR LF after each line, in the record's encoding (a
    // UTF-8 record with its byte order mark if it has one). A Windows-31J record whose file
    // would be well-formed UTF-8 with a byte above 0x7F, and so read back as UTF-8, is turned
    // into UTF-8 with a byte order mark, the same characters, and written so (klv::EEncodingError
    // for a text that is not Windows-31J). Raises klv::EFCreateError; an existing file that
    // cannot be opened is left as it was, and so is the record.
    void SaveDefinition(const std::string& path);

    // Read and written directly by the window and the sender.
    std::string FSMTPServer;
    std::int32_t FSMTPPort = 0;
    std::string FSubject;
    std::string FFromName;
    std::string FFromAddress;
    klv::StringList FBodyLines;  // one item a line, without line breaks
    TConnectionSettings FSettings;
    // ATTACH= lines, read only before the first BODYTEXT= and saved back as they were.
    std::vector<TAttachLine> FAttachLines;
    // Files the caller adds (UTF-8 paths, checked by the caller): attached after the ATTACH=
    // files, never saved.
    std::vector<std::string> FAttachFiles;
    // The encoding of the file the texts were read from, and whether it began with a byte
    // order mark; a save writes them the same way.
    klv::TTextEncoding FEncoding = klv::TTextEncoding::Windows31J;
    bool FByteOrderMark = false;

    // One of the record's texts as UTF-8, for composing and showing it.
    std::string Utf8(std::string_view text) const { return klv::Utf8From(FEncoding, text); }
    // The connection settings with their texts (the user, the CA file's path, the HELO name) as
    // UTF-8, as logins, paths and the network take them.
    TConnectionSettings Utf8Settings() const;

private:
    void ReadLines(std::string_view text, const std::string& path,
                   std::vector<std::string>* warnings);
    std::string FileText() const;
    TMailData Utf8Record() const;
    void ReadSMTPLine(std::string_view value, const std::string& where);
    void ReadAttachLine(std::string_view value, const std::string& path, std::size_t line);
    static void ReadRecipients(std::string_view value, klv::StringList& list);
    void ReadFromLine(std::string_view value);
    static std::string EntryAddress(const klv::StringList& list, std::size_t index);
    static std::string RecipientsText(const klv::StringList& list);

    klv::StringList FToList;
    klv::StringList FCcList;
    klv::StringList FBccList;  // BCC=: envelope only, written back when present
    // The loaded file, and the last line that set each key.
    std::string FPath;
    std::map<std::string, std::size_t, std::less<>> FKeyLines;
};

}  // namespace tvl

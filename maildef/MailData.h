#pragma once
// One mail definition: recipients, sender, subject, body, SMTP server and the file to attach,
// with the definition file that stores it. All texts are byte strings in the record's
// encoding (FEncoding), kept as they are read or set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

class TMailData {
public:
    // Recipient entries are stored as name + "=" + address; reading one splits it at its
    // first "=", so a name holding "=" does not come back whole. Indexes are 0-based.
    void AddTo(std::string_view name, std::string_view address);
    void AddCc(std::string_view name, std::string_view address);
    std::size_t ToCount() const { return FToList.size(); }
    std::size_t CcCount() const { return FCcList.size(); }
    std::string ToName(std::size_t index) const;
    std::string CcName(std::size_t index) const;
    // An entry without "=" (a bare item in a hand-written file) is all address.
    std::string ToAddress(std::size_t index) const;
    std::string CcAddress(std::size_t index) const;
    void ClearTo() { FToList.clear(); }
    void ClearCc() { FCcList.clear(); }

    // Takes the path, unchanged, only when a file that is not a directory exists there.
    void SetAttachment(const std::string& path);
    const std::string& AttachFile() const { return FAttachFile; }

    // Reads a definition file, in the encoding klv::DetectEncoding finds (FEncoding and
    // FByteOrderMark tell which; texts keep the file's bytes, without the byte order mark).
    // Raises klv::EFOpenError or, for a file that is text in neither encoding, klv::EConvertError
    // «PATH:LINE: COLUMN バイト目の 0xNN は …», both with the record unchanged; other
    // klv::EConvertErrors: for an SMTP= line without a usable port the load stops at that line,
    // with the server already taken from it; an SMTPPASSWORD= line (passwords never live in
    // the file) is refused with «PATH:LINE: …» and where passwords go.
    void LoadDefinition(const std::string& path);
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
    // The encoding of the file the texts were read from, and whether it began with a byte
    // order mark; a save writes them the same way.
    klv::TTextEncoding FEncoding = klv::TTextEncoding::Windows31J;
    bool FByteOrderMark = false;

    // One of the record's texts as UTF-8, for composing and showing it.
    std::string Utf8(std::string_view text) const { return klv::Utf8From(FEncoding, text); }

private:
    void ReadLines(std::string_view text, const std::string& path);
    std::string FileText() const;
    TMailData Utf8Record() const;
    void ReadSMTPLine(std::string_view value);
    static void ReadRecipients(std::string_view value, klv::StringList& list);
    void ReadFromLine(std::string_view value);
    static std::string EntryAddress(const klv::StringList& list, std::size_t index);
    static std::string RecipientsText(const klv::StringList& list);

    klv::StringList FToList;
    klv::StringList FCcList;
    std::string FAttachFile;
};

}  // namespace tvl

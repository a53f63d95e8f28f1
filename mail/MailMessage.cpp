/*
 * Composes the message's own fields and content on top of TMailPart. The constructor binds each
 * recipient list to its field name, with an empty name for Bcc. The Put methods encode a value and
 * store it with SetFieldValue. PutTextPlain and AttachDiskFile first let RestructureParts reshape
 * the tree, then fill either the message itself or a new child of FMixedContainer, and set
 * NeedRebuild. NewChildPart gives every new part its message, its parent and the parent's
 * boundary.
 */
#include "mail/MailMessage.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "mail/Encoders.h"
#include "mail/MimeText.h"
#include "mail/HeaderFold.h"
#include "mail/MimeTypes.h"
#include "mail/ParamValues.h"
#include "support/FileIO.h"
#include "support/Mbcs.h"

namespace ruzo {

namespace {

// CR LF stays; a lone CR and a lone LF each become CR LF (RFC 5322 2.3). Stepping by
// character keeps the second byte of a Windows-31J character from being read on its own.
std::string NormalizeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = klv::CharLength(text, i);
        char c = text[i];
        if (length == 2) {
            out.append(text, i, 2);
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
            // Counting the LF into the step turns CR LF into one CR LF rather than two:
            // "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++length;
        } else {
            out += c;
        }
        i += length;
    }
    return out;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

void AppendDigits(std::string& out, long long value, std::size_t width) {
    out += LeftPad(std::to_string(value), width, "0");
}

}  // namespace

TMailMessage::TMailMessage(TMailEnvironment environment)
    : ToList(*this, "To"),
      CcList(*this, "Cc"),
      BccList(*this, ""),
      FEnvironment(std::move(environment)) {
    // The message records itself as its own message, just as each part made by NewChildPart points
    // back to it.
    FMessage = this;
}

TMailMessage::~TMailMessage() = default;

void TMailMessage::ClearMessage() {
    FSubParts.clear();
    FHeaderLines.clear();
    ToList.Clear();
    CcList.Clear();
    BccList.Clear();
    FEncodedBody.clear();
    FDecodedBody.clear();
    FAttachments.clear();
    // The slots are cleared because the parts they pointed to were freed with FSubParts above.
    FTextPlainPart = FMixedContainer = nullptr;
    NeedRebuild = false;
    FNameCounter = 0;
}

void TMailMessage::PutFrom(std::string_view name, std::string_view address) {
    if (address.empty()) {
        SetFieldValue("From", "");
        return;
    }
    // The first line has room for 72 characters, which is kFoldWidth minus the 6 characters of
    // "From: ".
    SetFieldValue("From", AddressFieldText({{std::string(name), std::string(address)}}, FCharset,
                                            kFoldWidth - std::string_view("From: ").size()));
}

void TMailMessage::PutSubject(std::string_view subject) {
    SetFieldValue("Subject", EncodeUnstructured(subject, FCharset,
                                                kFoldWidth - std::string_view("Subject: ").size()));
}

void TMailMessage::PutDate(std::chrono::local_seconds when) {
    // The zone comes from the environment at the time of the call, not from `when`.
    SetFieldValue("Date", MailDateText(when, FEnvironment.zoneMinutes()));
}

void TMailMessage::PutMessageId(std::string_view domain) {
    using namespace std::chrono;
    local_seconds now = FEnvironment.localNow();
    local_days day = floor<days>(now);
    year_month_day date{day};
    hh_mm_ss clock{now - day};
    std::string id = "<";
    AppendDigits(id, static_cast<int>(date.year()), 4);
    AppendDigits(id, static_cast<unsigned>(date.month()), 2);
    AppendDigits(id, static_cast<unsigned>(date.day()), 2);
    AppendDigits(id, clock.hours().count(), 2);
    AppendDigits(id, clock.minutes().count(), 2);
    AppendDigits(id, clock.seconds().count(), 2);
    std::uint32_t first = FEnvironment.random32();
    std::uint32_t second = FEnvironment.random32();
    // At 2026-12-09 16:22:22 with draws 0x1A2B and 0xFF, the identifier is
    // "<20261209162222.1A2B.FF@domain>".
    id += "." + UpperHex(first) + "." + UpperHex(second) + "@";
    // A domain such as "::1" becomes "[IPv6:::1]"; one that already starts with "[" is left as it
    // is.
    if (domain.find(':') != std::string_view::npos && !domain.starts_with('['))
        id += "[IPv6:" + std::string(domain) + "]";
    else
        id += domain;
    id += '>';
    SetFieldValue("Message-ID", id);
}

std::string TMailMessage::GetHeaderAddress(std::string_view fieldName, int index) const {
    // The field is parsed again on every call, and a negative index also returns empty.
    const TMailboxes mailboxes = ReadAddressList(GetFieldValue(fieldName));
    if (index < 0 || static_cast<std::size_t>(index) >= mailboxes.size()) return {};
    return mailboxes[static_cast<std::size_t>(index)].Address;
}

std::vector<std::string> TMailMessage::EnvelopeRecipients() const {
    klv::StringList envelope;
    envelope.setSorted(true, true);
    // The lists are read in the order To, Cc, Bcc, which decides which of two addresses differing
    // only in case is kept.
    for (const TMailRecipients* list : {&ToList, &CcList, &BccList})
        for (const TMailbox& mailbox : list->Mailboxes())
            envelope.add(std::string(TrimBlanks(mailbox.Address)));
    return envelope.items();
}

void TMailMessage::PutTextPlain(std::string_view text) {
    // Only the first call restructures; a later call refills the same part in place.
    if (!FTextPlainPart) RestructureParts(paText);
    std::string normalized = NormalizeLineBreaks(text);
    // If no slot exists after restructuring, the text becomes a new child of the mixed container
    // or, with no container, the message itself.
    if (!FTextPlainPart) FTextPlainPart = FMixedContainer ? NewChildPart(*FMixedContainer) : this;
    TMailPart& part = *FTextPlainPart;
    // The text as given is the decoded body: decoding the 7bit form again would read
    // «=41» or a line ending in "=" as quoted-printable and change the text.
    part.FDecodedBody.assign(std::move(normalized));
    part.FDecodeDone = true;
    part.EncodeBody(FTextEncoding);
    part.SetFieldValue("Content-Type", "text/plain");
    part.SetFieldParam("Content-Type", "charset", Quoted(FCharset));
    part.SetFieldValue("Content-Disposition", "inline");
    // This must follow EncodeBody, because the length is that of the encoded body.
    part.SetFieldValue("Content-Length", std::to_string(part.FEncodedBody.size()));
    NeedRebuild = true;
}

void TMailMessage::AttachDiskFile(const std::string& fileName, std::string_view contentType,
                                  std::string_view name, std::string_view utf8Name) {
    std::optional<TFileBody> fileBody;
    std::string lines;  // the base64 form of a pipe's or device's bytes, its only copy
    {
        // The file is opened before anything changes, so an open failure leaves the message as it
        // was; the block closes it before restructuring.
        klv::TFileReader file(fileName);
        if (file.Regular()) {
            // The size recorded now is the one WriteBase64 later checks the file against.
            fileBody = TFileBody{fileName, file.Size()};
        } else {
            lines = Base64Lines(file.ReadRest());
        }
    }
    RestructureParts(paAttachment);
    TMailPart& part = FMixedContainer ? *NewChildPart(*FMixedContainer) : *this;
    part.FFileBody = std::move(fileBody);
    part.FEncodedBody.assign(std::move(lines));
    part.SetFieldValue("Content-Transfer-Encoding", "base64");
    part.SetFieldValue("Content-Type",
                       contentType.empty() ? ContentTypeForFile(fileName) : std::string(contentType));
    const std::string baseName = std::filesystem::path(fileName).filename().string();
    // For "/tmp/a.pdf" with no name, the part is named "a.pdf" in UTF-8, and that same name is
    // used for filename*.
    WriteFileName(part, name.empty() ? baseName : name, name.empty() ? "UTF-8" : FCharset,
                  !utf8Name.empty() ? utf8Name : name.empty() ? baseName : name);
    // This is set after both body slots are filled, so a regular file's length is computed from
    // its recorded size without reading it.
    part.SetFieldValue("Content-Length", std::to_string(part.EncodedSize()));
    part.SetFieldValue("Content-Disposition", "attachment");
    FAttachments.push_back(&part);
    NeedRebuild = true;
}

// A printable ASCII name goes quoted into both parameters. Any other goes into filename* in
// UTF-8, and into name= as encoded words for readers that know only that form.
void TMailMessage::WriteFileName(TMailPart& part, std::string_view name, std::string_view charset,
                                 std::string_view utf8) {
    if (IsPrintableAscii(utf8)) {
        part.SetFieldParam("Content-Type", "name", QuotedString(utf8));
        part.SetFieldParam("Content-Disposition", "filename", QuotedString(utf8));
        return;
    }
    // The room is 70 characters: kFoldWidth minus the 8 characters of ' name=""'.
    constexpr std::size_t kNameRoom = kFoldWidth - std::string_view(" name=\"\"").size();
    part.SetFieldParam("Content-Type", "name",
                       "\"" + EncodeHeaderWords(name, charset, kNameRoom) + "\"");
    for (const auto& [param, value] : ExtendedParams("filename", utf8))
        part.SetFieldParam("Content-Disposition", param, value);
}

TMailPart* TMailMessage::NewChildPart(TMailPart& parent) {
    auto part = std::make_unique<TMailPart>();
    part->FMessage = this;
    part->FParentPart = &parent;
    // The boundary is read when the part is created, so the parent must already carry its boundary
    // parameter.
    part->FParentBoundary = parent.GetBoundaryParam();
    // The parent's sub-part list takes ownership; the raw pointer returned stays valid for as long
    // as the parent keeps the part.
    return parent.FSubParts.add(std::move(part));
}

}  // namespace ruzo

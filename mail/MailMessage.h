#pragma once
// The MIME message that is composed and sent: a part whose header block holds the message
// fields and whose encoded body is the transmitted body. It keeps the text slots, the
// attachments and the multipart containers of its current structure, and restructures the
// part tree as content is added (Rebuild.cpp).
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MailDates.h"
#include "mail/MailPart.h"
#include "mail/Recipients.h"

namespace ruzo {

// What is about to be added when the parts are restructured.
enum TPartAdding { paText, paAttachment };

// The web address after "Ruzo 1.10" in the X-Mailer field.
inline constexpr std::string_view kMailerName = "Ruzo 1.10 https://tarvelle.example/";

class TMailMessage : public TMailPart {
public:
    explicit TMailMessage(TMailEnvironment environment = {});
    ~TMailMessage() override;

    const std::string& Charset() const { return FCharset; }
    void SetCharset(std::string charset) { FCharset = std::move(charset); }
    TEncodingType TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(TEncodingType encoding) { FTextEncoding = encoding; }

    // Frees the part tree and empties the header, the bodies, the slots and the lists; the
    // charset, the text encoding and the recipient list objects stay.
    void ClearMessage();

    void PutFrom(std::string_view name, std::string_view address);  // empty address: removed
    void PutSubject(std::string_view subject);                      // empty subject: removed
    void PutDate(std::chrono::local_seconds when);
    // «<yyyymmddhhnnss.H1.H2@domain>»; an IPv6 address is written as a domain literal
    // «[IPv6:…]» (RFC 5321 4.1.3) so the identifier stays valid.
    void PutMessageId(std::string_view domain);
    // The address of entry `index` (0-based) of an address field as ReadAddressList reads it;
    // empty past the last entry.
    std::string GetHeaderAddress(std::string_view fieldName, int index) const;
    std::string GetFromAddress() const { return GetHeaderAddress("From", 0); }

    // The text body (line breaks normalised to CR LF), refilled in place when set again.
    void PutTextPlain(std::string_view text);

    // Attaches the file in base64. A regular file stays where it is and is read as the message
    // goes out (FileBody.h); a pipe or a device, whose size is unknown before it is read, is
    // read whole now. A file that cannot be opened raises EFOpenError and leaves the message
    // unchanged. An empty content type is looked up by the file name's extension. The name
    // parameters carry the file name without its directory (taken as UTF-8), or `name`, in the
    // message's charset, with `utf8Name` its UTF-8 form (empty: `name` itself) for filename*.
    void AttachDiskFile(const std::string& fileName, std::string_view contentType,
                        std::string_view name = {}, std::string_view utf8Name = {});

    // Sets the message's Content-Length and clears NeedRebuild; does nothing while NeedRebuild
    // is false.
    void RebuildMessage();
    // The body after the header block: the single part's body, or the multipart body of the
    // parts. Its length is known without reading an attachment; WriteBody hands it to `out`
    // piece by piece, files read as they go, and returns false when out stopped. Raises as
    // TFileBody::WriteBase64 does.
    std::uint64_t BodySize() const;
    bool WriteBody(const klv::TDataOut& out) const;

    // The addresses of ToList, CcList and BccList for RCPT TO, blanks trimmed: sorted with
    // letter case ignored, and of addresses equal but for case the first one only.
    std::vector<std::string> EnvelopeRecipients() const;

    TMailRecipients ToList;
    TMailRecipients CcList;
    TMailRecipients BccList;
    // The transmitted body no longer matches the parts.
    bool NeedRebuild = false;

    // The current structure, read by tests and by the rebuild. Each may be the message itself.
    std::vector<TMailPart*> FAttachments;  // in order of addition; not owning
    TMailPart* FTextPlainPart = nullptr;
    TMailPart* FMixedContainer = nullptr;

private:
    void WriteFileName(TMailPart& part, std::string_view name, std::string_view charset,
                       std::string_view utf8);
    // A new part of this message, appended to parent's sub-parts.
    TMailPart* NewChildPart(TMailPart& parent);

    // Rebuild.cpp
    void RestructureParts(TPartAdding adding);
    void MoveOutSinglePart();
    TMailPart* MakeMixedContainer();
    void PlaceTextPart(TMailPart* part, TMailPart* container);
    void PlaceAttachment(TMailPart* part, TMailPart* mixed);
    void AdoptChild(std::unique_ptr<TMailPart> part, TMailPart& container);
    std::unique_ptr<TMailPart> TakePart(TMailPart* part);

    TMailEnvironment FEnvironment;
    std::string FCharset = "iso-8859-1";
    TEncodingType FTextEncoding = etQuotedPrintable;
    int FNameCounter = 0;
    // Parts of this message outside the tree while a restructure moves them.
    std::vector<std::unique_ptr<TMailPart>> FLooseParts;
};

}  // namespace ruzo

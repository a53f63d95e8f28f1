// Restructuring the part tree as content is added, and writing the multipart body.
#include <algorithm>
#include <cassert>
#include <utility>

#include "mail/FieldLines.h"
#include "mail/HeaderFold.h"
#include "mail/MailMessage.h"
#include "mail/MimeTypes.h"

namespace ruzo {

namespace {

constexpr std::string_view kPreamble = "This is a multipart message in mime format.\r\n";

// Walks the sub-parts of `container` as they go on the wire, handing the header and boundary
// lines to `text` and each leaf part to `body`; one walk measures the body, another writes it.
// Stops, returning false, as soon as either does.
template <class Text, class Body>
bool EmitParts(const TMailPart& container, const Text& text, const Body& body) {
    for (const auto& sub : container.FSubParts) {
        if (!text("\r\n--") || !text(sub->FParentBoundary) || !text("\r\n")) return false;
        for (const std::string& line : sub->FHeaderLines) {
            if (!line.empty() && !text(FoldHeaderText(line))) return false;
        }
        if (!text("\r\n")) return false;
        if (!(sub->FSubParts.empty() ? body(*sub) : EmitParts(*sub, text, body))) return false;
    }
    if (container.FSubParts.empty()) return true;
    return text("\r\n--") && text(container.FSubParts.Parts(0)->FParentBoundary) && text("--\r\n");
}

}  // namespace

void TMailMessage::RestructureParts(TPartAdding adding) {
    NeedRebuild = true;
    FNameCounter = 0;
    const bool text = adding == paText || FTextPlainPart;
    const std::size_t attachments = (adding == paAttachment ? 1 : 0) + FAttachments.size();

    MoveOutSinglePart();
    for (std::string_view field : {"Content-Type", "Content-Transfer-Encoding",
                                   "Content-Disposition", "Content-ID", "Content-Length"})
        SetFieldValue(field, "");
    SetFieldValue("Mime-Version", "1.0");
    SetFieldValue("X-Mailer", kMailerName);

    // Several parts go into one multipart/mixed container: the message itself.
    TMailPart* mixed = attachments > 1 || (attachments > 0 && text) ? MakeMixedContainer() : nullptr;
    if (FTextPlainPart) PlaceTextPart(FTextPlainPart, mixed);
    for (TMailPart* part : FAttachments) PlaceAttachment(part, mixed);

    // The old container, when it was a part of its own, is empty now.
    if (FMixedContainer && FMixedContainer != this) TakePart(FMixedContainer).reset();
    assert(FLooseParts.empty());
    FMixedContainer = mixed;
}

// A single-part message carries its content itself; before it becomes a container that
// content moves into a part of its own, together with its Content- fields. Empty content moves
// too: leaving the message in a text slot would make it a sub-part of itself.
void TMailMessage::MoveOutSinglePart() {
    auto self = std::find(FAttachments.begin(), FAttachments.end(), this);
    bool ownAttachment = self != FAttachments.end();
    if (ownAttachment) FAttachments.erase(self);
    if (FEncodedBody.empty() && FTextPlainPart != this && !ownAttachment) return;

    auto moved = std::make_unique<TMailPart>();
    TMailPart* part = moved.get();
    part->FMessage = this;
    part->FEncodedBody = std::move(FEncodedBody);
    part->FDecodedBody = std::move(FDecodedBody);
    part->FFileBody = std::exchange(FFileBody, std::nullopt);
    FEncodedBody.clear();
    FDecodedBody.clear();
    // The decoded body is the content as given; decoding the encoded form again could alter it.
    part->FDecodeDone = true;
    for (int k = 0;; ++k) {
        int index = FindFieldLine(FHeaderLines, "Content-", k);
        if (index < 0) break;
        part->FHeaderLines.add(FHeaderLines[static_cast<std::size_t>(index)]);
    }

    if (FTextPlainPart == this) {
        FTextPlainPart = part;
    } else {
        FAttachments.push_back(part);
    }
    FLooseParts.push_back(std::move(moved));
}

TMailPart* TMailMessage::MakeMixedContainer() {
    SetFieldValue("Content-Type", "multipart/mixed");
    SetFieldParam("Content-Type", "boundary",
                  "\"" + NewBoundary(FEnvironment.random32()) + "_mixed\"");
    return this;
}

void TMailMessage::PlaceTextPart(TMailPart* part, TMailPart* container) {
    std::unique_ptr<TMailPart> owned = TakePart(part);
    part->SetFieldValue("Content-Type", "text/plain");
    part->SetFieldValue("Content-Disposition", "inline");
    part->DecodeBody();
    part->EncodeBody(FTextEncoding);
    part->SetFieldValue("Content-Length", std::to_string(part->FEncodedBody.size()));
    part->FSubParts.clear();
    AdoptChild(std::move(owned), *container);
}

void TMailMessage::PlaceAttachment(TMailPart* part, TMailPart* mixed) {
    std::unique_ptr<TMailPart> owned = TakePart(part);
    if (part->GetFieldValue("Content-Type").empty())
        part->SetFieldValue("Content-Type", "application/octet-stream");
    if (part->GetFieldParam("Content-Type", "name").empty()) {
        std::string extension = ExtensionForContentType(part->GetFieldValue("Content-Type"));
        part->SetFieldParam("Content-Type", "name",
                            "\"file_" + std::to_string(FNameCounter) + extension + "\"");
        ++FNameCounter;
    }
    std::string name = part->GetFieldParam("Content-Type", "name");
    const bool hasFileName = !part->GetFieldParam("Content-Disposition", "filename").empty() ||
                             !part->GetFieldParam("Content-Disposition", "filename*").empty() ||
                             !part->GetFieldParam("Content-Disposition", "filename*0*").empty();
    if (!hasFileName)
        part->SetFieldParam("Content-Disposition", "filename", "\"" + name + "\"");
    part->SetFieldValue("Content-Disposition", "attachment");
    AdoptChild(std::move(owned), *mixed);
}

void TMailMessage::AdoptChild(std::unique_ptr<TMailPart> part, TMailPart& container) {
    part->FParentPart = &container;
    part->FParentBoundary = container.GetBoundaryParam();
    container.FSubParts.add(std::move(part));
}

// The part out of the tree or out of the loose parts, for the caller to place or free.
std::unique_ptr<TMailPart> TMailMessage::TakePart(TMailPart* part) {
    if (std::unique_ptr<TMailPart> detached = part->DetachFromParent()) return detached;
    auto loose = std::find_if(FLooseParts.begin(), FLooseParts.end(),
                              [part](const auto& owned) { return owned.get() == part; });
    assert(loose != FLooseParts.end());
    std::unique_ptr<TMailPart> owned = std::move(*loose);
    FLooseParts.erase(loose);
    return owned;
}

void TMailMessage::RebuildMessage() {
    if (!NeedRebuild) return;
    SetFieldValue("Content-Length", std::to_string(BodySize()));
    NeedRebuild = false;
}

std::uint64_t TMailMessage::BodySize() const {
    if (FSubParts.empty()) return EncodedSize();
    std::uint64_t size = kPreamble.size();
    EmitParts(
        *this, [&size](std::string_view piece) { size += piece.size(); return true; },
        [&size](const TMailPart& part) { size += part.EncodedSize(); return true; });
    return size;
}

bool TMailMessage::WriteBody(const klv::TDataOut& out) const {
    if (FSubParts.empty()) return WriteEncodedBody(out);
    return out(kPreamble) &&
           EmitParts(*this, out, [&out](const TMailPart& part) { return part.WriteEncodedBody(out); });
}

}  // namespace ruzo

/*
 * Implements the owning list of child parts and the header and body operations of a single part.
 * Header fields are looked up by their «Name:» key in FHeaderLines: the getters read the first
 * matching line, and the setters rewrite that line in place or append a new one. DecodeBody fills
 * FDecodedBody from FEncodedBody at most once per part, guarded by FDecodeDone. The Encode methods
 * go the other way and set Content-Transfer-Encoding to match. When FFileBody is present, its
 * base64 form replaces FEncodedBody for sizing and writing, and DetachFromParent hands ownership
 * from the parent's FSubParts back to the caller.
 */
#include "mail/MailPart.h"

#include <algorithm>
#include <array>

#include "mail/Encoders.h"
#include "mail/FieldLines.h"
#include "mail/HeaderFold.h"
#include "mail/MimeText.h"
#include "support/TextLines.h"

namespace ruzo {
namespace {

constexpr std::string_view kTransferEncoding = "Content-Transfer-Encoding";

std::string FieldKey(std::string_view name) {
    std::string key(name);
    key += ':';
    return key;
}

// Returns nullptr when FindFieldLine reports no match with a negative index.
const std::string* FirstField(const klv::StringList& lines, std::string_view name) {
    int k = FindFieldLine(lines, FieldKey(name), 0);
    return k < 0 ? nullptr : &lines[static_cast<std::size_t>(k)];
}

// The first field of that name; a new field «Name: » is appended when there is none.
std::string& FieldOrNew(klv::StringList& lines, std::string_view name) {
    int k = FindFieldLine(lines, FieldKey(name), 0);
    if (k >= 0) return lines[static_cast<std::size_t>(k)];
    lines.add(std::string(name) + ": ");
    return lines[lines.size() - 1];
}

bool IsQuoteMark(char c) { return c == '"' || c == '\''; }

// Field values may be wrapped in double quotes or apostrophes, not necessarily a matching pair.
std::string WithoutOuterQuotes(std::string_view value) {
    // The size() > 2 test leaves a lone mark or a bare pair such as «""» unchanged; the two marks
    // need not match, so «"abc'» becomes «abc».
    if (value.size() > 2 && IsQuoteMark(value.front()) && IsQuoteMark(value.back())) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}


}  // namespace

// clear() releases the parts in index order before the vector itself goes.
TMailPartList::~TMailPartList() { clear(); }

TMailPart* TMailPartList::add(std::unique_ptr<TMailPart> part) {
    parts_.push_back(std::move(part));
    return parts_.back().get();
}

// index must be below size(); the pointer is moved out first, so erase only drops an empty slot.
std::unique_ptr<TMailPart> TMailPartList::take(std::size_t index) {
    std::unique_ptr<TMailPart> part = std::move(parts_[index]);
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(index));
    return part;
}

// Compares raw pointers, so a part held by another list gives -1.
int TMailPartList::indexOf(const TMailPart* part) const {
    auto found = std::find_if(parts_.begin(), parts_.end(),
                              [part](const auto& owned) { return owned.get() == part; });
    return found == parts_.end() ? -1 : static_cast<int>(found - parts_.begin());
}

void TMailPartList::clear() {
    for (auto& part : parts_) part.reset();
    parts_.clear();
}

TMailPart::~TMailPart() = default;

std::string TMailPart::GetFieldValue(std::string_view name) const {
    const std::string* line = FirstField(FHeaderLines, name);
    // Spaces are trimmed before the quotes go, so «  "x"  » yields «x»; an absent field and an
    // empty one both give ''.
    return line ? WithoutOuterQuotes(TrimBlanks(FieldLineValue(*line))) : std::string();
}

std::string TMailPart::GetFieldParam(std::string_view name, std::string_view param) const {
    const std::string* line = FirstField(FHeaderLines, name);
    return line ? WithoutOuterQuotes(TrimBlanks(FieldLineParam(*line, param))) : std::string();
}

void TMailPart::SetFieldValue(std::string_view name, std::string_view value) {
    // Only the first matching line is deleted, so a repeated field keeps its later copies.
    if (value.empty()) {
        int k = FindFieldLine(FHeaderLines, FieldKey(name), 0);
        if (k >= 0) FHeaderLines.remove(static_cast<std::size_t>(k));
        return;
    }
    std::string& line = FieldOrNew(FHeaderLines, name);
    line = ReplaceFieldLineValue(line, value);
}

void TMailPart::SetFieldParam(std::string_view name, std::string_view param,
                              std::string_view value) {
    // Unlike SetFieldValue, an empty value removes nothing; the field line is created when
    // missing.
    std::string& line = FieldOrNew(FHeaderLines, name);
    line = ReplaceFieldLineParam(line, param, value);
}

std::string TMailPart::GetBoundaryParam() const {
    return GetFieldParam("Content-Type", "boundary");
}

std::string TMailPart::GetHeaderText() const {
    std::string block;
    for (const std::string& line : FHeaderLines) {
        block += line;
        block += "\r\n";
    }
    // Every line ends in CRLF before folding; the CRLF appended afterwards is the empty line that
    // closes the header.
    std::string header = FoldHeaderText(block);
    header += "\r\n";
    return header;
}

bool TMailPart::DecodeBody() {
    if (FDecodeDone) return true;
    // The flag is set before decoding, so a later call returns at once even if this one raises out
    // of the uu decoder.
    FDecodeDone = true;
    // An empty encoded body leaves FDecodedBody untouched, so content placed there directly is
    // kept.
    if (FEncodedBody.empty()) return true;

    const std::string encoding = GetFieldValue(kTransferEncoding);
    const std::string_view body = FEncodedBody.view();
    FDecodedBody.clear();
    // Names are compared exactly: «Base64» falls to the last branch and is copied undecoded, while
    // 7bit text goes through the QP decoder.
    if (encoding == "quoted-printable" || encoding == "7bit") {
        FDecodedBody.assign(DecodeQPText(body));
    } else if (encoding == "base64") {
        std::string decoded;
        // Four base64 characters give three bytes; 1000 encoded bytes reserve 750, more than
        // enough once line breaks are counted.
        decoded.reserve(body.size() / 4 * 3);
        klv::ForEachLine(body, [&](std::string_view line) {
            DecodeBase64Chunk(TrimBlanks(line), decoded);
        });
        FDecodedBody.assign(std::move(decoded));
    } else if (encoding == "uucode") {
        // Written line by line, so that a format error leaves what came before it.
        std::array<std::uint8_t, 45> bytes{};
        klv::ForEachLine(body, [&](std::string_view line) {
            const std::size_t count =
                std::min<std::size_t>(DecodeUULine(TrimBlanks(line), bytes), bytes.size());
            FDecodedBody.write({reinterpret_cast<const char*>(bytes.data()), count});
        });
        // Rewinds after the appends; EncodeAsBase64 reads the whole buffer through view().
        FDecodedBody.seek(0);
        // From here on the part carries base64: both FEncodedBody and Content-Transfer-Encoding
        // are replaced.
        EncodeAsBase64();
    } else {
        // Any other or absent encoding: the bytes are used as they are.
        FDecodedBody.assign(std::string(body));
    }
    return true;
}

void TMailPart::EncodeBody(TEncodingType kind) {
    switch (kind) {
    case etBase64:
        EncodeAsBase64();
        break;
    case etQuotedPrintable:
        EncodeAsQuotedPrintable();
        break;
    case et7Bit:
        FEncodedBody.assign(FDecodedBody.bytes());
        SetFieldValue(kTransferEncoding, "7bit");
        break;
    }
}

void TMailPart::EncodeAsQuotedPrintable() {
    FEncodedBody.clear();
    SetFieldValue(kTransferEncoding, "quoted-printable");
    // With an empty decoded body the field is still set, but the encoded body stays empty.
    if (!FDecodedBody.empty()) FEncodedBody.assign(EncodeQPText(FDecodedBody.view(), false));
}

void TMailPart::EncodeAsBase64() {
    FEncodedBody.assign(Base64Lines(FDecodedBody.view()));
    SetFieldValue(kTransferEncoding, "base64");
}

std::uint64_t TMailPart::EncodedSize() const {
    // With a file body, FEncodedBody is ignored for the size, as it is for output.
    return FFileBody ? FFileBody->EncodedSize() : FEncodedBody.size();
}

bool TMailPart::WriteEncodedBody(const klv::TDataOut& out) const {
    if (FFileBody) return FFileBody->WriteBase64(out);
    // An empty body writes nothing and counts as success, so out never receives an empty view.
    return FEncodedBody.empty() || out(FEncodedBody.view());
}

std::unique_ptr<TMailPart> TMailPart::DetachFromParent() {
    // The message itself is never found here: its creator owns it, no part list does.
    if (FParentPart == nullptr) return nullptr;
    int index = FParentPart->FSubParts.indexOf(this);
    if (index < 0) return nullptr;
    std::unique_ptr<TMailPart> self = FParentPart->FSubParts.take(static_cast<std::size_t>(index));
    // The parent link is cleared only after take, so the returned part no longer refers to its old
    // container.
    FParentPart = nullptr;
    return self;
}

}  // namespace ruzo

#include "mail/FileBody.h"

#include <array>
#include <memory>

#include "mail/Encoders.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"

namespace ruzo {

namespace {

// Whole base64 lines of 57 bytes: 2048 of them, 114 KiB read and 156 KiB encoded a block.
constexpr std::size_t kReadBlock = 57 * 2048;

[[noreturn]] void ThrowChanged(const TFileBody& body, std::uint64_t now) {
    throw klv::EFileChanged(klv::FullPathName(body.Path) +
                            ": file changed while it was being sent (" +
                            std::to_string(body.Size) + " bytes when the message was composed, " +
                            std::to_string(now) + " now); the mail was not sent");
}

}  // namespace

std::uint64_t TFileBody::EncodedSize() const { return TBase64Encoder::EncodedSize(Size); }

bool TFileBody::WriteBase64(const klv::TDataOut& out) const {
    klv::TFileReader file(Path);
    // One block of each, reused: the memory does not grow with the file.
    auto block = std::make_unique<std::array<char, kReadBlock>>();
    std::string encoded;
    encoded.reserve(TBase64Encoder::EncodedSize(kReadBlock));
    TBase64Encoder encoder;
    std::uint64_t read = 0;
    for (;;) {
        const std::size_t n = file.Read(*block);
        read += n;
        // Read past the announced size: the file grew. The extra bytes are never sent.
        if (read > Size) ThrowChanged(*this, file.Size());
        if (n < block->size() && read < Size) ThrowChanged(*this, file.Size());
        encoded.clear();
        encoder.Step(std::string_view(block->data(), n), encoded);
        if (n < block->size()) encoder.Flush(encoded);
        if (!encoded.empty() && !out(encoded)) return false;
        if (n < block->size()) return true;
    }
}

}  // namespace ruzo

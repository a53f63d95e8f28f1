/*
 * Turns the text of a pinned certificate fingerprint into its 32 raw bytes. The «sha256:» prefix
 * is checked without regard to case. The remaining length then chooses between the colon-separated
 * form and the plain hex form, and each pair of hex digits becomes one byte.
 */
#include "mail/smtp/TlsPolicy.h"

namespace ruzo {

namespace {

constexpr std::string_view kPrefix = "sha256:";
constexpr std::size_t kDigestBytes = 32;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithPrefix(std::string_view text) {
    if (text.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = text[i];
        // Only the text is folded to lower case, and kPrefix is already lower case, so «SHA256:»
        // and «Sha256:» match as well.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ParseFingerprint(std::string_view text) {
    if (!StartsWithPrefix(text)) return std::nullopt;
    text.remove_prefix(kPrefix.size());
    // Colons go between every pair or nowhere: «AB:CD…» or «ABCD…».
    const bool colons = text.size() == kDigestBytes * 3 - 1;
    if (!colons && text.size() != kDigestBytes * 2) return std::nullopt;
    const std::size_t step = colons ? 3 : 2;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += step) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The last pair has no colon after it, because i + 2 reaches the end of the text there.
        if (colons && i + 2 < text.size() && text[i + 2] != ':') return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace ruzo

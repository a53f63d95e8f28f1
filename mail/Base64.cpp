/*
 * Encodes bytes as base64 lines of 76 characters ending in CR LF, and decodes whole four-character
 * groups back to bytes. The encoder's Step first completes any held partial line, then writes
 * whole 57-byte lines in blocks, and keeps the leftover bytes in FHeld. Flush writes those held
 * bytes as the final padded line, so it comes after the last Step. Base64Lines reserves
 * EncodedSize, then runs Step and Flush once. Decoding looks up each character in a 256-entry
 * table where a pad or a foreign character reads above 63.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "mail/Encoders.h"

namespace ruzo {
namespace {

// RFC 2045 6.8: 76 characters (57 source bytes) to a line; lines end in CR LF here.
constexpr std::size_t kLineBytes = 57;
constexpr std::size_t kLineChars = 76;
constexpr std::size_t kBlockLines = 40;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value: a group of three bytes takes two look-ups.
constexpr auto kPairs = [] {
    // Entry v holds the characters for v >> 6 and v & 63; for example, 4095 gives "//".
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return pairs;
}();

constexpr unsigned char kPad = 64;
constexpr unsigned char kOther = 128;
constexpr auto kValues = [] {
    std::array<unsigned char, 256> values{};
    // Bytes outside the alphabet stay at 128 and "=" becomes 64, so OR-ing a group's four values
    // gives 64 or more exactly when the group holds one of them.
    values.fill(kOther);
    for (unsigned char v = 0; v < 64; ++v) values[static_cast<unsigned char>(kAlphabet[v])] = v;
    values['='] = kPad;
    return values;
}();

inline char* PutGroup(char* out, const unsigned char* in) {
    // For "Man", bits is 0x4D616E; 0x4D6 gives "TW" and 0x16E gives "Fu", so the group is "TWFu".
    const unsigned bits = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    std::memcpy(out, kPairs[bits >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[bits & 0xFFF].data(), 2);
    return out + 4;
}

// One line of 57 bytes or fewer, "=" padded, with its CR LF.
char* PutLine(char* out, const unsigned char* in, std::size_t count) {
    const unsigned char* const end = in + count;
    for (; end - in >= 3; in += 3) out = PutGroup(out, in);
    // Two leftover bytes make 16 bits, split 6, 6 and 4; the last 4 bits are shifted left 2 to
    // fill a character.
    if (end - in == 2) {
        const unsigned bits = (unsigned{in[0]} << 8) | in[1];
        *out++ = kAlphabet[bits >> 10];
        *out++ = kAlphabet[(bits >> 4) & 63];
        *out++ = kAlphabet[(bits << 2) & 63];
        *out++ = '=';
    } else if (end - in == 1) {
        *out++ = kAlphabet[in[0] >> 2];
        *out++ = kAlphabet[(in[0] << 4) & 63];
        *out++ = '=';
        *out++ = '=';
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

}  // namespace

std::uint64_t TBase64Encoder::EncodedSize(std::uint64_t n) {
    // For n = 60: one whole line gives 78, and the 3 leftover bytes give (3 + 2) / 3 * 4 + 2 = 6,
    // so 84 in all; n = 0 gives 0.
    const std::uint64_t rest = n % kLineBytes;
    return n / kLineBytes * (kLineChars + 2) + (rest ? (rest + 2) / 3 * 4 + 2 : 0);
}

void TBase64Encoder::Step(std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    if (FHeldCount > 0) {
        // Takes only what fits in FHeld; if the line is still short, the early return leaves
        // everything held for the next Step.
        const std::size_t taken = std::min<std::size_t>(kLineBytes - FHeldCount, bytes.size());
        std::memcpy(FHeld.data() + FHeldCount, in, taken);
        FHeldCount += taken;
        in += taken;
        if (FHeldCount < kLineBytes) return;
        char line[kLineChars + 2];
        out.append(line, static_cast<std::size_t>(PutLine(line, FHeld.data(), kLineBytes) - line));
        FHeldCount = 0;
    }
    // Whole lines go out a block of 40 at a time.
    char block[kBlockLines * (kLineChars + 2)];
    while (end - in >= static_cast<std::ptrdiff_t>(kLineBytes)) {
        char* o = block;
        for (std::size_t line = 0;
             line < kBlockLines && end - in >= static_cast<std::ptrdiff_t>(kLineBytes);
             ++line, in += kLineBytes)
            o = PutLine(o, in, kLineBytes);
        out.append(block, static_cast<std::size_t>(o - block));
    }
    // Fewer than 57 bytes remain here, so they fit in FHeld.
    std::memcpy(FHeld.data(), in, static_cast<std::size_t>(end - in));
    FHeldCount = static_cast<std::size_t>(end - in);
}

void TBase64Encoder::Flush(std::string& out) {
    if (FHeldCount == 0) return;
    char line[kLineChars + 2];
    out.append(line, static_cast<std::size_t>(PutLine(line, FHeld.data(), FHeldCount) - line));
    FHeldCount = 0;
}

std::string Base64Lines(std::string_view bytes) {
    std::string lines;
    lines.reserve(TBase64Encoder::EncodedSize(bytes.size()));
    TBase64Encoder encoder;
    encoder.Step(bytes, lines);
    encoder.Flush(lines);
    return lines;
}

std::size_t DecodeBase64Chunk(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    // Sized for three bytes per whole group, then shrunk to the bytes actually written once pads
    // have lowered the counts.
    out.resize(start + text.size() / 4 * 3);
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Groups are positional: every character takes a place, and a trailing partial group
    // (such as the CR LF of a body line) is dropped.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        unsigned char g[4] = {kValues[in[i]], kValues[in[i + 1]], kValues[in[i + 2]],
                              kValues[in[i + 3]]};
        int count = 3;
        if ((g[0] | g[1] | g[2] | g[3]) >= 64) {
            // A pad or a character outside the alphabet stands for the value 0.
            count = g[0] == kPad ? 0 : g[2] == kPad ? 1 : g[3] == kPad ? 2 : 3;
            for (auto& v : g) v = v < 64 ? v : 0;
        }
        const char bytes[3] = {static_cast<char>((g[0] << 2) | (g[1] >> 4)),
                               static_cast<char>((g[1] << 4) | (g[2] >> 2)),
                               static_cast<char>((g[2] << 6) | g[3])};
        // All three bytes are copied, but o advances only by count, so the unused bytes are
        // overwritten by the next group or cut by the final resize.
        std::memcpy(o, bytes, 3);
        o += count;
    }
    const auto written = static_cast<std::size_t>(o - (out.data() + start));
    out.resize(start + written);
    return written;
}

}  // namespace ruzo

#include <algorithm>
#include <vector>

#include "mail/Encoders.h"
#include "mail/MimeText.h"
#include "mail/ParamValues.h"

namespace ruzo {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::size_t kLongestPlainRun = 900;
constexpr std::string_view kToJis = "\x1B$B";
constexpr std::string_view kToAscii = "\x1B(B";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string DecodeWordText(char kind, std::string_view encoded) {
    switch (kind) {
        case 'B': {
            std::string bytes;
            DecodeBase64Chunk(encoded, bytes);
            bytes.resize(UpToZero(bytes).size());
            return bytes;
        }
        case 'U': {
            std::array<std::uint8_t, 45> buffer{};
            const int declared = DecodeUULine(encoded, buffer);
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                                         static_cast<std::size_t>(std::clamp(declared, 0, 45)));
            return std::string(UpToZero(bytes));
        }
        default: {
            // "_" stands for the space in Q-encoded text.
            std::string text(encoded);
            std::replace(text.begin(), text.end(), '_', ' ');
            return DecodeQPText(text);
        }
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameCharset(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// One character of the text: its bytes, and for ISO-2022-JP whether they are JIS X 0208.
struct Unit {
    std::string_view bytes;
    bool jis = false;
};

// The characters of well-formed ISO-2022-JP: runs of ASCII and of JIS X 0208 that alternate,
// switched by ESC $ B and ESC ( B, no run empty but the first and the last, every JIS run
// holding whole characters and the text ending in ASCII. Empty for anything else (the caller
// then takes byte by byte).
std::vector<Unit> Iso2022JpUnits(std::string_view text) {
    std::vector<Unit> units;
    bool jis = false;
    bool runEmpty = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            const std::string_view escape = text.substr(i, 3);
            if (runEmpty || escape != (jis ? kToAscii : kToJis)) return {};
            jis = !jis;
            runEmpty = true;
            i += 3;
        } else if (jis) {
            if (i + 1 >= text.size()) return {};
            const auto d = static_cast<unsigned char>(text[i + 1]);
            if (c < 0x21 || c > 0x7E || d < 0x21 || d > 0x7E) return {};
            units.push_back({text.substr(i, 2), true});
            runEmpty = false;
            i += 2;
        } else {
            if (c > 0x7F) return {};
            units.push_back({text.substr(i, 1), false});
            runEmpty = false;
            ++i;
        }
    }
    if (jis) return {};
    return units;
}

// The characters of UTF-8 text; a byte that starts no well-formed sequence stands alone.
std::vector<Unit> Utf8Units(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
        if (c >= 0xF5) n = 1;
        if (i + n > text.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 1;
        units.push_back({text.substr(i, n)});
        i += n;
    }
    return units;
}

std::vector<Unit> Units(std::string_view text, std::string_view charset) {
    if (SameCharset(charset, "ISO-2022-JP")) {
        std::vector<Unit> units = Iso2022JpUnits(text);
        if (!units.empty()) return units;
    } else if (SameCharset(charset, "UTF-8")) {
        return Utf8Units(text);
    }
    std::vector<Unit> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back({text.substr(i, 1)});
    return bytes;
}

// The bytes of units [first, last), beginning and ending in ASCII.
std::string WordBytes(const std::vector<Unit>& units, std::size_t first, std::size_t last) {
    std::string bytes;
    bool jis = false;
    for (std::size_t i = first; i < last; ++i) {
        if (units[i].jis != jis) bytes += units[i].jis ? kToJis : kToAscii;
        jis = units[i].jis;
        bytes += units[i].bytes;
    }
    if (jis) bytes += kToAscii;
    return bytes;
}

std::string Base64Text(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::size_t WordOverhead(std::string_view charset) { return charset.size() + 7; }  // =??B??=

std::size_t BWordLength(std::string_view charset, std::size_t bytes) {
    return WordOverhead(charset) + (bytes + 2) / 3 * 4;
}

std::size_t QWordLength(std::string_view charset, std::string_view bytes) {
    return WordOverhead(charset) + EncodeQPText(bytes, true).size();
}

std::string Word(std::string_view charset, char kind, std::string_view bytes) {
    std::string word = "=?";
    word.append(charset).append(1, '?').append(1, kind).append(1, '?');
    word += kind == 'B' ? Base64Text(bytes) : EncodeQPText(bytes, true);
    word += "?=";
    return word;
}

// The next word, from units[first] on, at most `room` characters long (but at least one
// character); `next` is set after its last unit. A word that another follows is a B word
// without padding where whole characters allow it, else a Q word: some readers join the
// encoded text of neighbouring words and stop at a pad.
std::string NextWord(const std::vector<Unit>& units, std::size_t first, std::string_view charset,
                     std::size_t room, std::size_t& next) {
    std::size_t fits = first, unpadded = first;
    for (std::size_t last = first + 1; last <= units.size(); ++last) {
        const std::size_t bytes = WordBytes(units, first, last).size();
        if (BWordLength(charset, bytes) > room && last > first + 1) break;
        fits = last;
        if (bytes % 3 == 0) unpadded = last;
        if (BWordLength(charset, bytes) > room) break;
    }
    if (fits == units.size() || unpadded == fits) {
        next = fits;
        return Word(charset, 'B', WordBytes(units, first, fits));
    }
    if (unpadded > first) {
        next = unpadded;
        return Word(charset, 'B', WordBytes(units, first, unpadded));
    }
    std::size_t q = first + 1;
    while (q < units.size() && QWordLength(charset, WordBytes(units, first, q + 1)) <= room) ++q;
    next = q;
    return Word(charset, 'Q', WordBytes(units, first, q));
}

}  // namespace

std::string EncodeHeaderWords(std::string_view text, std::string_view charset,
                              std::size_t firstRoom) {
    const std::vector<Unit> units = Units(text, charset);
    std::string words;
    std::size_t room = std::min(firstRoom, kMaxWordLength);
    for (std::size_t i = 0; i < units.size();) {
        if (!words.empty()) words += ' ';
        words += NextWord(units, i, charset, room, i);
        room = kMaxWordLength;
    }
    return words;
}

std::string EncodeUnstructured(std::string_view text, std::string_view charset,
                               std::size_t firstRoom) {
    // Plain when every character is printable ASCII, nothing could be read as a word, and
    // no run without spaces is too long for a line.
    bool plain = IsPrintableAscii(text) &&
                 text.find("=?") == npos && !text.starts_with(' ') && !text.ends_with(' ');
    std::size_t run = 0;
    for (char c : text) {
        run = c == ' ' ? 0 : run + 1;
        if (run > kLongestPlainRun) plain = false;
    }
    return plain ? std::string(text) : EncodeHeaderWords(text, charset, firstRoom);
}

// Words are read left to right as =?charset?kind?text?=, and scanning resumes after each
// decoded word: decoded text is never read as a word again, so a name that itself spells
// "=?...?=" arrives as written. Blanks between two words are dropped, as they only separate
// the words.
std::string DecodeHeaderWords(std::string_view text) {
    const std::string_view p = TrimBlanks(text);
    std::string result;
    result.reserve(p.size());
    std::size_t done = 0;
    bool afterWord = false;
    for (;;) {
        const std::size_t s = p.find("=?", done);
        if (s == npos) break;
        const std::size_t q = p.find('?', s + 2);  // ends the charset name, which is ignored
        if (q == npos) break;
        std::size_t e = p.find("?=", q + 1);
        if (e == npos) break;
        // "=?x?Q?=1B..." holds a "?=" made of the kind's "?" and an opening escape; the word
        // then ends at the next "?" that is followed by "=".
        const std::size_t r = p.find('?', e + 1);
        if (r != npos && r + 1 < p.size() && p[r + 1] == '=') e = r;

        const std::string_view w = p.substr(q + 1, e - q - 1);
        char kind = 'Q';
        if (w.size() >= 2 && w[1] == '?') {
            const char k = w[0] >= 'a' && w[0] <= 'z' ? static_cast<char>(w[0] - 'a' + 'A') : w[0];
            if (k == 'B' || k == 'Q' || k == 'U') kind = k;
        }
        const std::string_view between = p.substr(done, s - done);
        const bool onlyBlanks = !between.empty() && std::all_of(between.begin(), between.end(), IsBlank);
        if (!(afterWord && onlyBlanks)) result.append(between);
        result.append(DecodeWordText(kind, w.size() >= 2 ? w.substr(2) : std::string_view()));
        done = e + 2;
        afterWord = true;
    }
    result.append(p.substr(done));
    return result;
}

}  // namespace ruzo

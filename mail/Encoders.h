#pragma once
// Transfer forms of MIME texts: encoded header words, quoted-printable, base64 and uuencode.
// No routine converts between character sets; a charset name only labels an encoded word.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>


namespace ruzo {

// The longest encoded word a header carries.
inline constexpr std::size_t kMaxWordLength = 75;

// The whole text as B-encoded words of at most kMaxWordLength characters (the first at most
// firstRoom), separated by single spaces, each split between whole characters. The text is in
// `charset`: UTF-8 is split by its sequences; well-formed ISO-2022-JP (ASCII and ESC $ B runs
// ending in ASCII) into words that each begin and end in ASCII, so each decodes on its own;
// anything else byte by byte. A word that another follows carries no "=" padding where whole
// characters allow it, and is a Q word (escaping all but letters, digits and !*+-/) where they do
// not.
// Empty text gives no words.
std::string EncodeHeaderWords(std::string_view text, std::string_view charset,
                              std::size_t firstRoom = kMaxWordLength);
// An unstructured field's value (Subject): the text unchanged when it is printable ASCII
// without "=?", leading or trailing spaces or a run of over 900 characters between spaces;
// else EncodeHeaderWords of the whole text.
std::string EncodeUnstructured(std::string_view text, std::string_view charset,
                               std::size_t firstRoom = kMaxWordLength);
// Decodes every well-formed encoded word (B, Q or U) of the space-trimmed text; stops at the
// first malformed one. Blanks between two words are dropped. Decoded text is final: it is not
// searched for words again.
std::string DecodeHeaderWords(std::string_view text);

// Header mode escapes all but letters, digits and !*+-/ (RFC 2047 5(3)) and inserts no breaks;
// body mode escapes bytes above 0x7E, "=", control characters but TAB, CR and LF, and a space
// or TAB before a line break or at the end, and adds soft breaks after 72 counted characters.
std::string EncodeQPText(std::string_view text, bool headerMode);
// Decodes upper-case escapes and soft breaks (CR LF, LF CR, or a lone CR or LF after "=") and
// drops a final "="; anything else stays as it is. Never fails; decoded bytes are final.
std::string DecodeQPText(std::string_view text);

// RFC 2045 base64 in lines of 76 characters, each ending in CR LF, fed in pieces of any size:
// the bytes of an unfinished line are held until it is whole, so the lines do not depend on how
// the input was split.
class TBase64Encoder {
public:
    // Appends to out the lines that `bytes` completes.
    void Step(std::string_view bytes, std::string& out);
    // Appends the held bytes as the last, "=" padded line, if there are any.
    void Flush(std::string& out);
    // The length of the lines for n bytes.
    static std::uint64_t EncodedSize(std::uint64_t n);

private:
    std::array<unsigned char, 57> FHeld{};
    std::size_t FHeldCount = 0;
};
// The whole of `bytes` as those lines.
std::string Base64Lines(std::string_view bytes);
// Decodes whole groups of four characters, appending the bytes to out; an incomplete group
// at the end is dropped. Returns the number of bytes appended.
std::size_t DecodeBase64Chunk(std::string_view text, std::string& out);

// Value 0-63 of a uuencode character (space reads as 0); raises klv::Exception
// "UUCODE message format error" for any other byte.
int UUCharValue(unsigned char c);
// Decodes one uuencoded line into the 45-byte buffer; returns the count its first character
// declares (which may exceed what the line carries).
int DecodeUULine(std::string_view line, std::array<std::uint8_t, 45>& buffer);

}  // namespace ruzo

/*
 * Builds what the client sends for each SMTP AUTH mechanism, and maps mechanism names to the enum.
 * Each response joins its pieces into one exactly sized buffer, base64-encodes it into a
 * klv::TSecret and wipes the joined text. CRAM-MD5 first decodes the server's challenge with the
 * strict decoder here, then answers with an HMAC-MD5 digest.
 */
#include "mail/smtp/SmtpAuth.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace ruzo {

namespace {

// Indexed by TAuthMechanism's value, in both directions, so the entries must stay in the enum's
// order.
constexpr std::array<std::string_view, 5> kNames{"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2", "OAUTHBEARER"};
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

int Base64Value(char c) {
    const std::size_t at = kAlphabet.find(c);
    // -1 marks any character outside the alphabet, "=" included, which is how misplaced padding is
    // rejected.
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The pieces joined in one buffer of the exact size, so no growth leaves a copy behind, and
// encoded; the joined text is wiped.
klv::TSecret Base64Of(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string joined;
    // With the exact total reserved, appending never reallocates, so no earlier copy of the secret
    // is left behind in freed memory.
    joined.reserve(size);
    for (std::string_view piece : pieces) joined.append(piece);
    klv::TSecret encoded = Base64Secret(joined);
    klv::WipeString(joined);
    return encoded;
}

// RFC 5801 saslname: "=" and "," stand as "=3D" and "=2C".
std::string SaslName(std::string_view user) {
    std::string out;
    for (char c : user) {
        if (c == '=') out += "=3D";
        else if (c == ',') out += "=2C";
        else out += c;
    }
    return out;
}

}  // namespace

std::optional<TAuthMechanism> AuthMechanismNamed(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (SameWithoutCase(name, kNames[i])) return static_cast<TAuthMechanism>(i);
    }
    return std::nullopt;
}

std::string_view AuthMechanismName(TAuthMechanism mechanism) {
    return kNames.at(static_cast<std::size_t>(mechanism));
}

klv::TSecret Base64Secret(std::string_view bytes) {
    // The output is sized for whole groups and filled with "=", so a short last group keeps its
    // padding: "ab" writes three places of four, giving «YWI=».
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    std::size_t o = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < left ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k <= left; ++k) out[o + k] = kAlphabet[group >> (18 - 6 * k) & 63];
        o += 4;
    }
    return klv::TSecret(std::move(out));
}

std::optional<std::string> DecodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // "xx==" and "xxx=" only in the last group.
        const std::size_t padding = !last ? 0 : text[i + 3] != '=' ? 0 : text[i + 2] != '=' ? 1 : 2;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int value = k < 4 - padding ? Base64Value(text[i + k]) : 0;
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        for (std::size_t k = 0; k < 3 - padding; ++k) out += static_cast<char>(group >> (16 - 8 * k) & 0xFF);
    }
    return out;
}

klv::TSecret PlainResponse(std::string_view user, const klv::TSecret& secret) {
    using namespace std::string_view_literals;
    // The "\0"sv literals keep their single NUL byte; a plain "\0" would turn into an empty view.
    return Base64Of({"\0"sv, user, "\0"sv, secret.View()});
}

std::optional<klv::TSecret> CramMd5Response(std::string_view user, const klv::TSecret& secret,
                                            std::string_view challenge) {
    const std::optional<std::string> decoded = DecodeBase64Strict(challenge);
    // An empty challenge is refused in the same way as text that is not base64.
    if (!decoded || decoded->empty()) return std::nullopt;
    // The key is read in place; Qt's HMAC keeps its own padded copy, beyond our reach.
    const QByteArray key = QByteArray::fromRawData(secret.View().data(), static_cast<qsizetype>(secret.View().size()));
    // QByteArray::toHex writes lower-case hex digits.
    QByteArray digest = QMessageAuthenticationCode::hash(
                            QByteArray::fromRawData(decoded->data(), static_cast<qsizetype>(decoded->size())),
                            key, QCryptographicHash::Md5)
                            .toHex();
    klv::TSecret response = Base64Of({user, " ", std::string_view(digest.constData(), static_cast<std::size_t>(digest.size()))});
    // The hex copy is cleared once it has been encoded into the response.
    digest.fill('\0');
    return response;
}

klv::TSecret XOAuth2Response(std::string_view user, const klv::TSecret& token) {
    // The literal is split after "\x01" because the following "a" is a hex digit and would
    // otherwise extend the escape.
    return Base64Of({"user=", user, "\x01" "auth=Bearer ", token.View(), "\x01\x01"});
}

klv::TSecret OAuthBearerResponse(std::string_view user, const klv::TSecret& token,
                                 std::string_view host, int port) {
    const std::string portText = std::to_string(port);
    // The port is written in decimal, and the user passes through SaslName so that a "," in it
    // cannot end the a= field early.
    return Base64Of({"n,a=", SaslName(user), ",\x01" "host=", host, "\x01" "port=", portText,
                     "\x01" "auth=Bearer ", token.View(), "\x01\x01"});
}

}  // namespace ruzo

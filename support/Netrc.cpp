#include "support/Netrc.h"

#include <string>

namespace klv {
namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

char Unescaped(char c) {
    switch (c) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return c;
    }
}

// The tokens of the file, one at a time. A token is built in a buffer sized once, so no
// reallocation leaves a copy of a password behind.
class TTokens {
public:
    explicit TTokens(std::string_view text) : FText(text) {}

    // The next token into `token` (emptied first); false at the end of the text or at a quoted
    // token without its closing quote.
    bool Next(std::string& token) {
        WipeString(token);
        SkipSeparatorsAndComments();
        if (FAt == FText.size()) return false;
        if (FText[FAt] == '"') return Quoted(token);
        std::size_t end = FAt;
        while (end < FText.size() && !IsSeparator(FText[end])) ++end;
        token.assign(FText.substr(FAt, end - FAt));
        FAt = end;
        return true;
    }

    // Skips the rest of the current line and the lines after it up to and with an empty line.
    void SkipMacroBody() {
        SkipLine();
        while (FAt < FText.size()) {
            const bool empty = FText[FAt] == '\n' || FText.substr(FAt, 2) == "\r\n";
            SkipLine();
            if (empty) return;
        }
    }

private:
    void SkipLine() {
        const std::size_t end = FText.find('\n', FAt);
        FAt = end == std::string_view::npos ? FText.size() : end + 1;
    }

    void SkipSeparatorsAndComments() {
        while (FAt < FText.size()) {
            if (IsSeparator(FText[FAt])) {
                ++FAt;
            } else if (FText[FAt] == '#' && (FAt == 0 || FText[FAt - 1] == '\n')) {
                SkipLine();
            } else {
                return;
            }
        }
    }

    bool Quoted(std::string& token) {
        std::size_t end = FAt + 1;
        while (end < FText.size() && FText[end] != '"') end += FText[end] == '\\' ? 2 : 1;
        if (end >= FText.size()) {
            FAt = FText.size();
            return false;
        }
        token.reserve(end - FAt);
        for (std::size_t i = FAt + 1; i < end; ++i)
            token.push_back(FText[i] == '\\' ? Unescaped(FText[++i]) : FText[i]);
        FAt = end + 1;
        return true;
    }

    std::string_view FText;
    std::size_t FAt = 0;
};

// What is known of the entry being read. A `default` entry never matches.
struct TEntry {
    bool HostMatches = false;
    bool HasLogin = false;
    bool LoginMatches = false;
    bool HasPassword = false;
    TSecret Password;  // kept only when the host matches

    bool Matches() const { return HostMatches && LoginMatches && !Password.Empty(); }
};

}  // namespace

TSecret NetrcPassword(std::string_view text, std::string_view host, std::string_view user) {
    TTokens tokens(text);
    std::string token;
    TEntry entry;
    while (!entry.Matches() && tokens.Next(token)) {
        if (token == "machine" || token == "default") {
            const bool machine = token == "machine";
            entry = TEntry{};
            if (machine && !tokens.Next(token)) break;
            entry.HostMatches = machine && EqualIgnoringCase(token, host);
        } else if (token == "login") {
            if (!tokens.Next(token)) break;
            if (!entry.HasLogin) entry.LoginMatches = token == user;
            entry.HasLogin = true;
        } else if (token == "password") {
            if (!tokens.Next(token)) break;
            if (!entry.HasPassword && entry.HostMatches) entry.Password = TSecret(std::move(token));
            entry.HasPassword = true;
        } else if (token == "account") {
            if (!tokens.Next(token)) break;
        } else if (token == "macdef") {
            if (!tokens.Next(token)) break;
            tokens.SkipMacroBody();
        }
    }
    WipeString(token);
    return entry.Matches() ? std::move(entry.Password) : TSecret{};
}

}  // namespace klv

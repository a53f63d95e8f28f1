#pragma once
// A password or access token. Its bytes are overwritten when it is cleared, assigned over or
// destroyed (best effort: copies the standard library or a socket buffer made are beyond
// reach). It is moved, never copied, so one object holds it from where it was read to the
// login that sends it.
#include <string>
#include <string_view>

namespace klv {

// Overwrites the bytes of `text` in a way the optimiser keeps, then empties it.
void WipeString(std::string& text);

class TSecret {
public:
    TSecret() = default;
    // A short text is copied out of `text`'s own storage, not taken over, so that is wiped too.
    explicit TSecret(std::string text) : FText(std::move(text)) { WipeString(text); }
    TSecret(TSecret&& other) noexcept : FText(std::move(other.FText)) { WipeString(other.FText); }
    TSecret& operator=(TSecret&& other) noexcept;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret() { WipeString(FText); }

    std::string_view View() const { return FText; }
    bool Empty() const { return FText.empty(); }
    void Clear() { WipeString(FText); }

private:
    std::string FText;
};

}  // namespace klv

#include "support/Secret.h"

#include <cstring>

namespace klv {

void WipeString(std::string& text) {
    // explicit_bzero is not removed as a dead store, unlike a plain memset before a free.
    // The whole capacity: text that a shorter assignment left beyond size() goes too.
    if (text.capacity() > 0) explicit_bzero(text.data(), text.capacity());
    text.clear();
}

TSecret& TSecret::operator=(TSecret&& other) noexcept {
    if (this != &other) {
        WipeString(FText);
        FText = std::move(other.FText);
        WipeString(other.FText);
    }
    return *this;
}

}  // namespace klv

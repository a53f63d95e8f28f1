#pragma once
// Data handed on piece by piece as it is produced, so that a large text is never held whole.
#include <functional>
#include <string_view>

namespace klv {

// Takes the next piece; false when the rest is not wanted (the receiver has stopped).
using TDataOut = std::function<bool(std::string_view piece)>;

}  // namespace klv

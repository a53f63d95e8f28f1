#pragma once
// Folding of a header block for transmission: a field may be broken before white space, the
// white space starting the continuation line.
#include <cstddef>
#include <string>
#include <string_view>

namespace ruzo {

// Lines are folded to this length where white space allows.
inline constexpr std::size_t kFoldWidth = 78;

// Every line break of text becomes CR LF and trailing ones are dropped; each line longer than
// kFoldWidth is broken before its rightmost space at or before that length, past the field
// name's ": " and not at the line's own first character. A space inside double quotes (with
// backslash escapes) is no place to break, except one between two encoded words ("?= =?"). A
// line with no such place is broken before the first place after it, so a line stays long
// only as far as its longest unbroken run. Unfolding gives back the text. Every line of the
// result ends with CR LF; empty text gives ''.
std::string FoldHeaderText(std::string_view text);

}  // namespace ruzo

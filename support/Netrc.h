#pragma once
// The login file of the form many network tools read (~/.netrc):
//   machine HOST login USER password PASSWORD [account TEXT]
// Tokens are separated by blanks and line breaks; a token that starts with " runs to the next
// unescaped " and may hold blanks and the escapes \" \\ \n \r \t (a backslash before any other
// byte stands for that byte). A line that starts with # is a comment. `macdef NAME` skips the
// macro body: the lines after its own, up to an empty line. `account` and unknown words are
// skipped. `default` starts an entry for every other host, which is never used here: it would
// hand its password to whatever server a definition names.
#include <string_view>

#include "support/Secret.h"

namespace klv {

// The password of the first entry of `text` whose machine is `host` (ASCII letters in either
// case) and whose login is `user` exactly; empty when none has one. In an entry the first
// login and the first password count. An unterminated quoted token ends the reading there.
TSecret NetrcPassword(std::string_view text, std::string_view host, std::string_view user);

}  // namespace klv

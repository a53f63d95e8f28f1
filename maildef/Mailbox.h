#pragma once
// The syntax of an address that goes into MAIL FROM and RCPT TO.
#include <string_view>

namespace tvl {

// RFC 5321's Mailbox (4.1.2), without the angle brackets: a dot-string or quoted-string local
// part of at most 64 octets, "@", and a domain of letter-digit-hyphen labels (at most 63
// octets each; a single label such as "localhost" counts) or an address literal
// ([192.0.2.1], [IPv6:2001:db8::1], [tag:content] with a tag that starts with a letter); at
// most 254 octets in all. ASCII only.
bool IsMailbox(std::string_view text);

}  // namespace tvl

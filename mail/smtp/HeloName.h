#pragma once
// The name the client gives in EHLO and HELO. RFC 5321 4.1.4: it is the client's fully
// qualified domain name, or when it has none the address literal of the connection's own
// end (4.1.3); a bare short host name is refused by many servers («504 Helo command rejected»).
#include <string>
#include <string_view>

namespace ruzo {

// `hostName` as the system names this machine (gethostname, no DNS: a lookup of the canonical
// name can hang for the whole resolver time-out, and its answer is often the short name again);
// `localAddress` the numeric address of our end of the connection, as Qt writes it.
std::string HeloName(std::string_view hostName, std::string_view localAddress);

// A name of two or more labels (RFC 1035 2.3.1, RFC 1123 2.1): letters, digits and hyphens,
// 1 to 63 bytes a label, no hyphen at either end of one, 253 bytes in all, and a last label
// that is not all digits (else it is an IPv4 address, not a domain).
bool IsFullyQualifiedName(std::string_view name);

// What EHLO and HELO can carry (RFC 5321 4.1.1.1): a domain of one or more labels, or an
// address literal, «[» printable ASCII without brackets or backslash «]».
bool IsEhloArgument(std::string_view name);

// «[192.0.2.1]» or «[IPv6:2001:db8::7]»; an IPv4 address mapped into IPv6 («::ffff:192.0.2.1»)
// is written as IPv4, and an IPv6 zone («%eth0») is dropped, as the literal has no room for it.
std::string AddressLiteral(std::string_view address);

}  // namespace ruzo

#pragma once
// The recipients a TO=, CC=, BCC= or FROM= value names.
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// The value's recipients as name=address entries (name empty when none), in order. The value
// is comma text; the items between two commas form a run (blanks separate them). A run of
// several items of which exactly one holds "<" is one recipient: that item's text after its
// "<" (without angle brackets) is the address, the other items and the text before its "<",
// joined by a blank, the name: «"佐藤 花子"<a@x>» and «佐藤 花子 <a@x>» alike. Any other run is
// one recipient an item, each as the first format read it: "name<address>" or "<address>",
// a bare item all address (so «a@x b@x» stays two). Empty items name nobody.
std::vector<std::string> RecipientEntries(std::string_view value);

}  // namespace tvl

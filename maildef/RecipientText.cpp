#include "maildef/RecipientText.h"

#include <algorithm>

#include "maildef/Addresses.h"
#include "support/StringList.h"

namespace tvl {

namespace {

bool HoldsAngle(const std::string& item) { return item.find('<') != std::string::npos; }

// One item as the first format reads it: "<" starts the address, ">" is dropped.
std::string ItemEntry(const std::string& item) {
    std::string entry;
    entry.reserve(item.size());
    for (char c : item) {
        if (c == '<') entry += '=';
        else if (c != '>') entry += c;
    }
    return entry;
}

// Several items, one of them holding the address in angle brackets. A stray ">" in the name is
// dropped, as in a single item: kept, the name would not read back the same once saved.
std::string RunEntry(const std::vector<std::string>& run) {
    std::string name, address;
    auto addName = [&name](std::string_view part) {
        const std::string words = StripAngles(part);
        if (words.empty()) return;
        if (!name.empty()) name += ' ';
        name += words;
    };
    for (const std::string& item : run) {
        const std::size_t angle = item.find('<');
        if (angle == std::string::npos) {
            addName(item);
            continue;
        }
        addName(std::string_view(item).substr(0, angle));
        address = StripAngles(std::string_view(item).substr(angle + 1));
    }
    return name + "=" + address;
}

}  // namespace

std::vector<std::string> RecipientEntries(std::string_view value) {
    std::vector<std::string> entries;
    for (const std::vector<std::string>& run : klv::SplitCommaRuns(value)) {
        if (run.size() > 1 && std::count_if(run.begin(), run.end(), HoldsAngle) == 1) {
            entries.push_back(RunEntry(run));
            continue;
        }
        for (const std::string& item : run)
            if (!item.empty()) entries.push_back(ItemEntry(item));
    }
    return entries;
}

}  // namespace tvl

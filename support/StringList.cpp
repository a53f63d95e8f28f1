/*
 * Implements sorted insertion for StringList and the reader and writer of comma text. A sorted
 * list places each item by binary search under CompareTextNoCase, so setSorted(true) rebuilds the
 * list by adding its items again one by one. SplitCommaRuns walks the text item by item, quoted or
 * plain, and stepping by Windows-31J character keeps two-byte characters whole. SplitCommaText
 * flattens those runs. JoinCommaText writes items back, quoting through QuotedText.
 */
#include "support/StringList.h"

#include <algorithm>

#include "support/Mbcs.h"
#include "support/TextRoutines.h"

namespace klv {

namespace {

// Only a-z are folded, to upper case, so "abc" against "ABD" compares 'C' with 'D' and gives -1,
// and '_' (0x5F) sorts after every letter.
unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// NUL is not a blank here, so NUL does not make NeedsQuotes quote an item; SplitCommaRuns cuts the
// text at NUL before any blank is skipped.
bool IsBlankByte(unsigned char c) { return c >= 0x01 && c <= 0x20; }

bool NeedsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return IsBlankByte(c) || c == '"' || c == ',';
    });
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlankByte(static_cast<unsigned char>(text[pos]))) ++pos;
}

// A quoted item from the opening quote at pos; a doubled quote stands for one. Without a
// closing quote the item runs to the end of the text, last byte included.
std::string ReadQuoted(std::string_view text, std::size_t& pos) {
    std::string item;
    // Steps past the opening quote; the caller calls this only when text[pos] is '"'.
    ++pos;
    while (pos < text.size()) {
        if (text[pos] == '"') {
            // A doubled quote inside the item stands for one quote: the text "a""b" in quotes
            // reads as a"b.
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
                item += '"';
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        // Whole characters are copied, so a lead byte at the end of the text is kept alone as the
        // last byte.
        std::size_t n = CharLength(text, pos);
        item.append(text.substr(pos, n));
        pos += n;
    }
    return item;
}

std::string ReadPlain(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size()) {
        auto c = static_cast<unsigned char>(text[pos]);
        // A '"' inside a plain item does not end it: a"b is one item. Only a byte up to 0x20 or a
        // comma ends it.
        if (c <= 0x20 || c == ',') break;
        pos += CharLength(text, pos);
    }
    return std::string(text.substr(start, pos - start));
}

}  // namespace

// Compares byte by byte after folding. When one text is a prefix of the other, the shorter sorts
// first: "ab" before "abc".
int CompareTextNoCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// With sorted false the items stay in their present order. With true they are added again one at a
// time, so {"b","A","a"} with ignoreDuplicates becomes {"A","b"}, and the later "a" is dropped.
void StringList::setSorted(bool sorted, bool ignoreDuplicates) {
    sorted_ = sorted;
    ignoreDuplicates_ = ignoreDuplicates;
    if (!sorted_) return;
    std::vector<std::string> old;
    old.swap(items_);
    for (auto& item : old) add(std::move(item));
}

void StringList::add(std::string item) {
    if (!sorted_) {
        items_.push_back(std::move(item));
        return;
    }
    // lower_bound gives the first item not less than the new one, which is where any equal run
    // starts. The duplicate test on the next line relies on that.
    auto at = std::lower_bound(items_.begin(), items_.end(), item,
                               [](const std::string& a, const std::string& b) {
                                   return CompareTextNoCase(a, b) < 0;
                               });
    if (ignoreDuplicates_ && at != items_.end() && CompareTextNoCase(*at, item) == 0) return;
    // Equal items keep their order of arrival.
    while (at != items_.end() && CompareTextNoCase(*at, item) == 0) ++at;
    items_.insert(at, std::move(item));
}

// index must be below size(); it is not checked.
void StringList::remove(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Cuts at the first '=': "a=b=c" gives "a", "=x" gives an empty name, and so does text without
// '='.
std::string StringList::NameOf(std::string_view entry) {
    auto eq = entry.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(entry.substr(0, eq));
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    // One empty item is quoted so it reads back as one item. An empty vector gives an empty text,
    // which splits into no items.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string r;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) r += ',';
        r += NeedsQuotes(items[i]) ? QuotedText(items[i], false, false) : items[i];
    }
    return r;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    for (std::vector<std::string>& run : SplitCommaRuns(text))
        for (std::string& item : run) items.push_back(std::move(item));
    return items;
}

std::vector<std::vector<std::string>> SplitCommaRuns(std::string_view text) {
    // A NUL ends the text, as it ends a line of a definition file.
    text = text.substr(0, text.find('\0'));
    // Starts with one open run. An empty last run is dropped at the end, so empty or all-blank
    // text yields no runs at all.
    std::vector<std::vector<std::string>> runs(1);
    std::size_t pos = 0;
    SkipBlanks(text, pos);
    while (pos < text.size()) {
        // A comma right at pos yields an empty plain item. "a,,b" gives the runs [a], [""], [b],
        // and "a b,c" gives [a, b], [c].
        runs.back().push_back(text[pos] == '"' ? ReadQuoted(text, pos) : ReadPlain(text, pos));
        SkipBlanks(text, pos);
        if (pos < text.size() && text[pos] == ',') {
            runs.emplace_back();
            // A comma that ends the text ends it with an empty item.
            if (++pos == text.size()) runs.back().emplace_back();
            SkipBlanks(text, pos);
        }
    }
    // "a, " ends with blanks after its comma. Its last run stays empty and is dropped, giving [a].
    // "a," instead gives [a], [""].
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

}  // namespace klv

/*
 * Builds the string helpers on the header's per-byte ones, so that case folding, comparison and
 * search agree on what a letter is. The trimming and list functions return views into their
 * argument and copy no text, so the caller's text must outlive the results.
 */
#include "core/Ascii.h"

namespace ascii {

std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ToLower(c);
    return out;
}

std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ToUpper(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i])) return false;
    return true;
}

std::size_t FindSameText(std::string_view text, std::string_view needle, std::size_t from) {
    // Testing from first keeps the unsigned subtraction from wrapping round when from lies past
    // the end.
    if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at)
        if (SameText(text.substr(at, needle.size()), needle)) return at;
    return std::string_view::npos;
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

std::string_view TrimLeft(std::string_view s, std::string_view blanks) {
    return TrimLeftIf(s, [blanks](char c) { return blanks.find(c) != std::string_view::npos; });
}

std::string_view Trim(std::string_view s, std::string_view blanks) {
    return TrimIf(s, [blanks](char c) { return blanks.find(c) != std::string_view::npos; });
}

std::vector<std::string_view> SplitList(std::string_view list) {
    std::vector<std::string_view> items;
    while (true) {
        std::size_t comma = list.find(',');
        // With no comma left, comma is npos and substr takes the whole rest, so the last item is
        // still added before the loop ends: "a, ,b" gives a and b.
        std::string_view item = Trim(list.substr(0, comma));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

}  // namespace ascii

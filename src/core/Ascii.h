#pragma once
// Text helpers for settings, headers and replies. They work on bytes and know only ASCII: no
// locale or code page can change what a key, a header name or a reply code means.
#include <string>
#include <string_view>
#include <vector>

namespace ascii {

// Blank and tab: the white space that may stand around a setting or a header value.
inline constexpr std::string_view kBlanks = " \t";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAlnum(char c) { return IsLetter(c) || IsDigit(c); }

// Only A-Z and a-z change case; every other byte stays as it is.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Equal but for the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
// Where needle first stands in text at or after from, in any case of its ASCII letters; npos when
// nowhere. An empty needle stands at from.
std::size_t FindSameText(std::string_view text, std::string_view needle, std::size_t from = 0);

// 0-15 for 0-9, a-f and A-F; -1 for every other byte.
int HexValue(char c);
// The upper-case hexadecimal digit of the low four bits of value.
char HexDigit(unsigned value);

// s without the bytes for which blank(c) holds at its start; the result lies within s, also when
// empty (its end then).
template <class IsBlankByte>
constexpr std::string_view TrimLeftIf(std::string_view s, IsBlankByte blank) {
    std::size_t first = 0;
    while (first < s.size() && blank(s[first])) ++first;
    return s.substr(first);
}
// The same at both ends.
template <class IsBlankByte>
constexpr std::string_view TrimIf(std::string_view s, IsBlankByte blank) {
    s = TrimLeftIf(s, blank);
    std::size_t end = s.size();
    while (end > 0 && blank(s[end - 1])) --end;
    return s.substr(0, end);
}

// s without the bytes of blanks at either end; the result lies within s, also when empty.
std::string_view Trim(std::string_view s, std::string_view blanks = kBlanks);
// s without the bytes of blanks at its start.
std::string_view TrimLeft(std::string_view s, std::string_view blanks = kBlanks);

// The items of a comma-separated list, each trimmed of blanks and tabs, empty items left out.
std::vector<std::string_view> SplitList(std::string_view list);

}  // namespace ascii

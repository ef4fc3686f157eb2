#pragma once
// The settings file as text: parsed once into an index over its bytes, read the way the Windows
// profile functions read it, and changed by splicing only the lines a change touches, so every
// other byte (comments, blank lines, order, unknown keys and sections, line ends) stays as it was.
// Platform-free: the program's settings unit and the native tests and fuzzers share it.
//
// How a file reads:
// - Lines end at CR or LF; a run of line-break bytes ends one line. Blanks (tab, LF, VT, FF, CR,
//   space and ^Z) around a line, a name and a value do not count.
// - "[name]" begins a section: the name is what lies between the "[" and the last "]" of the
//   line, without blanks around it. A "[" line without a "]" is a key line.
// - A key line is name "=" value; a line without "=" is a key without a value, which reads as
//   missing. Comment lines are key lines whose name begins with ";"; nothing is inline comment.
// - Names match without regard to case (through the fold table given at parsing). A name or a
//   value ends at a zero byte.
// - Of sections with equal names the first holds: only its keys are found. Of keys with equal
//   names in it, the first holds. Lines before the first header form a section with the empty
//   name, which is never listed.
// - A value is read back without the blanks around it and without one pair of matching single
//   or double quotation marks that encloses it whole.
// - A UTF-8 byte-order mark at the start is skipped.
#include "core/Ascii.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ini {

// Maps every byte to the byte that names compare by (the lower case of the code page).
using CaseFold = std::array<unsigned char, 256>;
// A to Z folded to a to z, every other byte itself.
const CaseFold& AsciiCaseFold();

// The blanks that do not count around a line, a name and a value: tab, LF, VT, FF, CR, ^Z, space.
inline constexpr std::string_view kBlanks{"\t\n\v\f\r\x1a ", 7};
constexpr bool IsBlank(char c) { return (c >= '\t' && c <= '\r') || c == '\x1a' || c == ' '; }
// s without those blanks at either end (within s, also when empty).
constexpr std::string_view TrimBlanks(std::string_view s) { return ascii::TrimIf(s, IsBlank); }
// The value without one pair of matching single or double quotation marks that encloses it whole.
std::string_view Unquoted(std::string_view value);

class IniModel {
public:
    IniModel();  // an empty file
    // Takes the file's bytes. Parsing never fails: every byte sequence is some file.
    explicit IniModel(std::string bytes, const CaseFold& fold = AsciiCaseFold());

    // The file's bytes, changes included.
    const std::string& Text() const { return FText; }

    // The value as GetPrivateProfileStringA gives it (whole, however long); nullopt when the
    // key is missing or its line holds no "=".
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    // The same value as a view into the text, valid until the next change: for reads that parse
    // it at once.
    std::optional<std::string_view> ReadView(std::string_view section, std::string_view key) const;
    // The names of the sections in file order, duplicates as often as they occur, as
    // GetPrivateProfileSectionNamesA lists them (whole, however many).
    std::vector<std::string> SectionNames() const;
    // The names of the sections in file order, each name once (the first spelling).
    std::vector<std::string> DistinctSectionNames() const;
    bool HasSection(std::string_view section) const;
    // The two names are equal without regard to case, as section and key names compare.
    bool SameName(std::string_view a, std::string_view b) const;

    // Sets a key: an existing key's line becomes name=value (the stored name keeps its case);
    // a new key goes after the last key line of the section; a new section goes to the end.
    // The caller makes sure that names and value fit on one line.
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name: its header and every line up to the next header.
    // False when there was none.
    bool EraseSection(std::string_view section);

private:
    struct Entry {
        uint32_t lineEnd;  // end of the line's content (before its line break)
        uint32_t name, nameLen;
        uint32_t value, valueLen;  // valueLen == kNoValue: a line without "="
        uint32_t lineStart;
    };
    struct Section {
        uint32_t header;  // start of the header line
        uint32_t end;     // start of the next header line, or the end of the text
        uint32_t name, nameLen;
        uint32_t firstEntry, entryCount;
        uint32_t insertAt;  // where a new key line goes: after the last key line, else the header
    };
    static constexpr uint32_t kNoValue = 0xFFFFFFFFu;

    void Parse();
    Entry KeyLine(uint32_t lineStart, uint32_t contentEnd, uint32_t b, uint32_t e) const;
    void Shift(uint32_t pivot, int64_t delta);
    bool PlainKeyLine(std::string_view line) const;
    std::string Folded(std::string_view name) const;
    std::string_view NameOf(uint32_t at, uint32_t len) const { return std::string_view(FText).substr(at, len); }
    const Section* FindSection(std::string_view section) const;
    const Entry* FindKey(const Section& section, std::string_view key) const;
    // The line break after the line whose content ends at contentEnd ("" at the end of the text).
    std::string_view BreakAfter(uint32_t contentEnd) const;
    std::string_view NewLine() const;

    std::string FText;
    const CaseFold* FFold;
    std::vector<Section> FSections;
    std::vector<Entry> FEntries;
    // Looked up by a folded name in a buffer of the caller's: no string made per lookup.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> FFirstSection;  // folded name -> first section
};

}  // namespace ini

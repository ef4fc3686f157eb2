#include "core/IniModel.h"

#include "core/Ascii.h"

#include <algorithm>
#include <cstring>

namespace ini {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }


uint32_t Length(std::string_view s) { return static_cast<uint32_t>(s.size()); }

// A name or value ends at a zero byte, as the profile functions' wide strings do.
uint32_t UpToZero(const char* p, uint32_t len)
{
    const void* zero = std::memchr(p, '\0', len);
    return zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - p) : len;
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";

}  // namespace

std::string_view Unquoted(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
}

const CaseFold& AsciiCaseFold()
{
    static const CaseFold fold = [] {
        CaseFold f{};
        for (int i = 0; i < 256; ++i) f[i] = static_cast<unsigned char>(ascii::ToLower(static_cast<char>(i)));
        return f;
    }();
    return fold;
}

IniModel::IniModel() : FFold(&AsciiCaseFold()) {}

IniModel::IniModel(std::string bytes, const CaseFold& fold) : FText(std::move(bytes)), FFold(&fold) { Parse(); }

void IniModel::Parse()
{
    FSections.clear();
    FEntries.clear();
    FFirstSection.clear();

    const char* text = FText.data();
    const uint32_t size = static_cast<uint32_t>(FText.size());
    uint32_t pos = FText.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
    // The lines before the first header form a section without a name: never listed, found
    // only under the empty name.
    FSections.push_back(Section{pos, size, pos, 0, 0, 0, pos});
    FFirstSection.emplace(std::string(), 0);
    Section* current = &FSections.back();

    while (pos < size) {
        const uint32_t lineStart = pos;
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        const char* cr = static_cast<const char*>(std::memchr(text + pos, '\r', (nl ? nl - text : size) - pos));
        const uint32_t contentEnd = static_cast<uint32_t>((cr ? cr : nl ? nl : text + size) - text);
        pos = contentEnd;
        while (pos < size && IsBreak(text[pos])) ++pos;

        const std::string_view content = TrimBlanks(std::string_view(text + lineStart, contentEnd - lineStart));
        if (content.empty()) continue;
        const uint32_t b = static_cast<uint32_t>(content.data() - text), e = b + Length(content);

        if (text[b] == '[') {
            uint32_t close = e - 1;
            while (close > b && text[close] != ']') --close;
            if (close > b) {
                current->end = lineStart;
                Section s{};
                s.header = lineStart;
                s.end = size;
                // Blanks inside the brackets do not count either.
                const std::string_view inside = TrimBlanks(std::string_view(text + b + 1, close - b - 1));
                const uint32_t nb = static_cast<uint32_t>(inside.data() - text);
                s.name = nb;
                s.nameLen = UpToZero(text + nb, Length(inside));
                s.firstEntry = static_cast<uint32_t>(FEntries.size());
                s.entryCount = 0;
                s.insertAt = contentEnd + static_cast<uint32_t>(BreakAfter(contentEnd).size());
                FSections.push_back(s);
                current = &FSections.back();
                FFirstSection.emplace(Folded(NameOf(s.name, s.nameLen)), FSections.size() - 1);
                continue;
            }
        }

        FEntries.push_back(KeyLine(lineStart, contentEnd, b, e));
        ++current->entryCount;
        if (text[b] != ';') current->insertAt = contentEnd + static_cast<uint32_t>(BreakAfter(contentEnd).size());
    }
}

// A key line whose content, without the blanks around it, is [b, e).
IniModel::Entry IniModel::KeyLine(uint32_t lineStart, uint32_t contentEnd, uint32_t b, uint32_t e) const
{
    const char* text = FText.data();
    Entry entry{};
    entry.lineStart = lineStart;
    entry.lineEnd = contentEnd;
    const void* eq = std::memchr(text + b, '=', e - b);
    const uint32_t nameEnd = eq ? static_cast<uint32_t>(static_cast<const char*>(eq) - text) : e;
    entry.name = b;
    entry.nameLen = UpToZero(text + b, Length(TrimBlanks(std::string_view(text + b, nameEnd - b))));
    if (eq) {
        const uint32_t afterEq = nameEnd + 1;
        const uint32_t v = e - Length(ascii::TrimLeftIf(std::string_view(text + afterEq, e - afterEq), IsBlank));
        entry.value = v;
        entry.valueLen = UpToZero(text + v, e - v);
    } else {
        entry.value = e;
        entry.valueLen = kNoValue;
    }
    return entry;
}

// The text moved by delta from pivot on: every offset at or after it moves along.
void IniModel::Shift(uint32_t pivot, int64_t delta)
{
    // A line rewritten at its own length (a new address, a new time stamp) moves nothing.
    if (delta == 0) return;
    auto move = [&](uint32_t& x) {
        if (x >= pivot) x = static_cast<uint32_t>(x + delta);
    };
    // Sections and entries are in file order and each offset of one lies at or before its end,
    // so those that end before the pivot keep theirs: a record written near the end of a file of
    // many hosts moves few.
    auto section = std::partition_point(FSections.begin(), FSections.end(),
                                        [&](const Section& s) { return s.end < pivot; });
    for (; section != FSections.end(); ++section) {
        move(section->header);
        move(section->end);
        move(section->name);
        move(section->insertAt);
    }
    auto entry = std::partition_point(FEntries.begin(), FEntries.end(),
                                      [&](const Entry& e) { return e.lineEnd < pivot; });
    for (; entry != FEntries.end(); ++entry) {
        move(entry->lineStart);
        move(entry->lineEnd);
        move(entry->name);
        move(entry->value);
    }
}

// The key line written as name=value: what a parse of it gives, when it is plainly a key line.
bool IniModel::PlainKeyLine(std::string_view line) const
{
    if (line.empty() || line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    const unsigned char first = static_cast<unsigned char>(line.front());
    const unsigned char last = static_cast<unsigned char>(line.back());
    // A header, a comment, or blanks the parse would cut change what the line is.
    return first != '[' && first != ';' && !IsBlank(static_cast<char>(first)) && !IsBlank(static_cast<char>(last)) &&
           line.find('=') != std::string_view::npos;
}

std::string_view IniModel::BreakAfter(uint32_t contentEnd) const
{
    std::string_view rest = std::string_view(FText).substr(contentEnd);
    if (rest.substr(0, 2) == "\r\n") return rest.substr(0, 2);
    if (!rest.empty() && IsBreak(rest[0])) return rest.substr(0, 1);
    return {};
}

// The file's own line break: the first one in it, else CR LF as the profile functions write.
std::string_view IniModel::NewLine() const
{
    size_t at = FText.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    return BreakAfter(static_cast<uint32_t>(at));
}

std::string IniModel::Folded(std::string_view name) const
{
    std::string out(name);
    for (char& c : out) c = static_cast<char>((*FFold)[static_cast<unsigned char>(c)]);
    return out;
}

bool IniModel::SameName(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((*FFold)[static_cast<unsigned char>(a[i])] != (*FFold)[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

const IniModel::Section* IniModel::FindSection(std::string_view section) const
{
    section = TrimBlanks(section);
    section = section.substr(0, UpToZero(section.data(), static_cast<uint32_t>(section.size())));
    // A walk of the hosts looks up a section per read: a name of usual length is folded on the stack.
    char folded[128];
    if (section.size() > sizeof folded) {
        auto it = FFirstSection.find(Folded(section));
        return it == FFirstSection.end() ? nullptr : &FSections[it->second];
    }
    for (size_t i = 0; i < section.size(); ++i) folded[i] = static_cast<char>((*FFold)[static_cast<unsigned char>(section[i])]);
    auto it = FFirstSection.find(std::string_view(folded, section.size()));
    return it == FFirstSection.end() ? nullptr : &FSections[it->second];
}

const IniModel::Entry* IniModel::FindKey(const Section& section, std::string_view key) const
{
    key = TrimBlanks(key);
    key = key.substr(0, UpToZero(key.data(), static_cast<uint32_t>(key.size())));
    for (uint32_t i = section.firstEntry, n = section.firstEntry + section.entryCount; i < n; ++i) {
        const Entry& e = FEntries[i];
        if (e.nameLen == key.size() && SameName(NameOf(e.name, e.nameLen), key)) return &e;
    }
    return nullptr;
}

std::optional<std::string_view> IniModel::ReadView(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    const Entry* e = FindKey(*s, key);
    if (!e || e->valueLen == kNoValue) return std::nullopt;
    return Unquoted(NameOf(e->value, e->valueLen));
}

std::optional<std::string> IniModel::Read(std::string_view section, std::string_view key) const
{
    const std::optional<std::string_view> value = ReadView(section, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::vector<std::string> IniModel::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(FSections.size());
    for (const Section& s : FSections)
        if (s.nameLen > 0) names.emplace_back(NameOf(s.name, s.nameLen));
    return names;
}

std::vector<std::string> IniModel::DistinctSectionNames() const
{
    std::vector<std::string> names;
    names.reserve(FFirstSection.size());
    for (size_t i = 0; i < FSections.size(); ++i) {
        const Section& s = FSections[i];
        if (s.nameLen == 0) continue;
        auto it = FFirstSection.find(Folded(NameOf(s.name, s.nameLen)));
        if (it != FFirstSection.end() && it->second == i) names.emplace_back(NameOf(s.name, s.nameLen));
    }
    return names;
}

bool IniModel::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

void IniModel::Write(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string nl(NewLine());
    const Section* s = FindSection(section);
    if (!s) {
        std::string add;
        if (!FText.empty() && !IsBreak(FText.back()) && FText != std::string_view(kUtf8Bom)) add += nl;
        add += "[";
        add += TrimBlanks(section);
        add += "]" + nl;
        add += TrimBlanks(key);
        add += "=";
        add += value;
        add += nl;
        FText += add;
        Parse();
        return;
    }
    if (const Entry* e = FindKey(*s, key)) {
        std::string line(NameOf(e->name, e->nameLen));
        line += "=";
        line += value;
        const uint32_t lineStart = e->lineStart, oldEnd = e->lineEnd;
        const size_t index = static_cast<size_t>(e - FEntries.data());
        FText.replace(lineStart, oldEnd - lineStart, line);
        if (!PlainKeyLine(line) || FText.size() > 0xFFFFFFF0u) {
            Parse();
            return;
        }
        // Only this line changed: the rest of the index moves along.
        const uint32_t newEnd = lineStart + static_cast<uint32_t>(line.size());
        Shift(oldEnd, static_cast<int64_t>(newEnd) - oldEnd);
        FEntries[index] = KeyLine(lineStart, newEnd, lineStart, newEnd);
        return;
    }
    std::string line;
    const uint32_t at = s->insertAt;
    // The line before the insertion point may be the last of the file, without a line break.
    const bool breakFirst = at > 0 && !IsBreak(FText[at - 1]);
    if (breakFirst) line += nl;
    line += TrimBlanks(key);
    line += "=";
    line += value;
    const std::string_view content = std::string_view(line).substr(breakFirst ? nl.size() : 0);
    // The unnamed first section begins where the insertion goes: parse it all again.
    const bool plain = !breakFirst && s != &FSections.front() && PlainKeyLine(content);
    line += nl;
    FText.insert(at, line);
    if (!plain || FText.size() > 0xFFFFFFF0u) {
        Parse();
        return;
    }
    const size_t sectionIndex = static_cast<size_t>(s - FSections.data());
    Shift(at, static_cast<int64_t>(line.size()));
    Section& sec = FSections[sectionIndex];
    // In file order among the section's lines.
    uint32_t slot = sec.firstEntry;
    while (slot < sec.firstEntry + sec.entryCount && FEntries[slot].lineStart < at) ++slot;
    const uint32_t contentEnd = at + static_cast<uint32_t>(content.size());
    FEntries.insert(FEntries.begin() + slot, KeyLine(at, contentEnd, at, contentEnd));
    ++sec.entryCount;
    sec.insertAt = at + static_cast<uint32_t>(line.size());
    for (size_t i = sectionIndex + 1; i < FSections.size(); ++i) ++FSections[i].firstEntry;
}

bool IniModel::EraseSection(std::string_view section)
{
    const Section* first = FindSection(section);
    if (!first || first->nameLen == 0) return false;
    const std::string wanted = Folded(NameOf(first->name, first->nameLen));
    // From the last to the first, so that earlier offsets stay valid.
    for (size_t i = FSections.size(); i-- > 0;) {
        const Section& s = FSections[i];
        if (s.nameLen == wanted.size() && Folded(NameOf(s.name, s.nameLen)) == wanted)
            FText.erase(s.header, s.end - s.header);
    }
    Parse();
    return true;
}

}  // namespace ini

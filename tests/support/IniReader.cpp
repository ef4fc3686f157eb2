/*
 * Reads a settings file through the ANSI profile functions, with one marker string as the sign of
 * an absent key for both Get and Has.
 */
#include "IniReader.h"

#include "TempFolder.h"
#include "platform/Win.h"


namespace orbu::test {

namespace {
// No value is this: a key that reads as it is absent.
const char kAbsent[] = "\x01<absent>\x01";
}  // namespace

// The marker is the API's default, so "key=" gives an empty string and only a missing key gives
// dflt.
std::string IniReader::Get(const std::string& section, const std::string& key, const std::string& dflt) const {
    std::string buffer(65536, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), FPath.c_str());
    buffer.resize(n);
    return buffer == kAbsent ? dflt : buffer;
}

bool IniReader::Has(const std::string& section, const std::string& key) const {
    return Get(section, key, kAbsent) != kAbsent;
}

std::vector<std::string> IniReader::Sections() const {
    std::string buffer(65536, '\0');
    // Each name ends in a NUL, and n leaves out the final extra one: for "a" and "bc" n is 5, and
    // start goes 0, 2, 5.
    const DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), FPath.c_str());
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < n) {
        const std::size_t end = buffer.find('\0', start);
        if (end == start || end == std::string::npos) break;
        names.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string IniReader::Text() const { return FileText(FPath); }

}  // namespace orbu::test

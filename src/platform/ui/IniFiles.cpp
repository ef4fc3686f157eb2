#include "platform/ui/IniFiles.h"

#include "core/Exception.h"
#include "core/ValueText.h"
#include "platform/Win.h"

#include <utility>

namespace {

std::optional<char> gSeparatorOverride;

// Beyond this a settings file is no settings file; a read then returns what it has.
constexpr DWORD kMaxProfileBuffer = 64u << 20;

// Wine keeps parsed profiles in a cache; dropping the file's entry before a read makes the read
// see the file as it is now, whoever changed it. On Windows this flush of an unchanged file is a
// no-op. Its result means nothing (Wine reports FALSE even when it succeeds).
void DropProfileCache(const std::string& file)
{
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
}

// One call of GetPrivateProfileStringA, its buffer grown until the result fits. The function
// reports a cut result as size - 1 for a value and size - 2 for a list of names, so anything that
// comes that close is read again with a larger buffer.
std::string ReadProfile(const std::string& file, const char* section, const char* key)
{
    std::string buf;
    DWORD size = 4096;
    for (;;) {
        buf.assign(size, '\0');
        DWORD got = GetPrivateProfileStringA(section, key, "", buf.data(), size, file.c_str());
        if (got + 2 < size || size >= kMaxProfileBuffer) {
            buf.resize(got < size ? got : size - 1);
            return buf;
        }
        size *= 2;
    }
}

// The names of a zero-separated list as the profile functions return it.
std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\0', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool SameName(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

bool ContainsName(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& n : names)
        if (SameName(n, name)) return true;
    return false;
}

// The value as the profile functions give it back: without surrounding blanks and without one
// pair of matching quotation marks around it whole.
std::string AsReadBack(const std::string& value)
{
    const char* blanks = " \t\v\f";
    size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    std::string v = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return v;
}

// A line break or a zero byte would end the line early and let a value write keys or sections of
// its own, so such text is never written.
bool FitsOnOneLine(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

// The temporary copy that a write works on; removed unless it has replaced the file.
class TempCopy {
public:
    explicit TempCopy(std::string path) : FPath(std::move(path)) {}
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    ~TempCopy()
    {
        if (FPath.empty()) return;
        // The copy took the file's attributes; a read-only one would refuse to be deleted.
        SetFileAttributesA(FPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(FPath.c_str());
    }
    const std::string& Path() const { return FPath; }
    void Release() { FPath.clear(); }

private:
    std::string FPath;
};

std::string FullPath(const std::string& name)
{
    std::string buf(MAX_PATH, '\0');
    for (;;) {
        DWORD got = GetFullPathNameA(name.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (got == 0) return name;
        if (got < buf.size()) {
            buf.resize(got);
            return buf;
        }
        buf.assign(got + 1, '\0');
    }
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

} // namespace

char SettingsDecimalSeparator()
{
    if (gSeparatorOverride) return *gSeparatorOverride;
    char buf[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 1 && buf[0] != '\0') return buf[0];
    return '.';
}

void OverrideSettingsDecimalSeparator(std::optional<char> separator) { gSeparatorOverride = separator; }

TIniFile::TIniFile(std::string fileName) : FFileName(FullPath(fileName)) {}

std::optional<std::string> TIniFile::ReadValue(const std::string& section, const std::string& key) const
{
    DropProfileCache(FFileName);
    std::string value = ReadProfile(FFileName, section.c_str(), key.c_str());
    if (!value.empty()) return value;
    // An empty result is either an empty value or no key at all; only the key list tells.
    if (ContainsName(SplitNames(ReadProfile(FFileName, section.c_str(), nullptr)), key)) return value;
    return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& dflt) const
{
    return ReadValue(section, key).value_or(dflt);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t dflt) const
{
    std::optional<std::string> text = ReadValue(section, key);
    if (!text) return dflt;
    return ParseIniInteger(*text).value_or(dflt);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool dflt) const
{
    std::optional<std::string> text = ReadValue(section, key);
    return text ? ReadFlagText(*text, dflt) : dflt;
}

double TIniFile::ReadDateTime(const std::string& section, const std::string& key, double dflt) const
{
    std::optional<std::string> text = ReadValue(section, key);
    if (!text) return dflt;
    return ParseTimeStamp(*text, SettingsDecimalSeparator()).value_or(dflt);
}

std::vector<std::string> TIniFile::ReadSections() const
{
    DropProfileCache(FFileName);
    return SplitNames(ReadProfile(FFileName, nullptr, nullptr));
}

bool TIniFile::SectionExists(const std::string& section) const { return ContainsName(ReadSections(), section); }

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Apply(section, &key, &value);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, FormatIniInteger(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, FormatFlag(value));
}

void TIniFile::WriteDateTime(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FormatTimeStamp(value, SettingsDecimalSeparator()));
}

void TIniFile::EraseSection(const std::string& section) { Apply(section, nullptr, nullptr); }

// The profile functions rewrite the whole file in place and need not report a failed write, so
// the change is made on a copy beside the file, checked, and then put in the file's place in one
// step. Any failure leaves the file as it was.
void TIniFile::Apply(const std::string& section, const std::string* key, const std::string* value)
{
    if (section.empty() || !FitsOnOneLine(section) || (key && (key->empty() || !FitsOnOneLine(*key))) ||
        (value && !FitsOnOneLine(*value)))
        Fail();

    char tempName[MAX_PATH + 1] = {};
    if (GetTempFileNameA(FolderOf(FFileName).c_str(), "ini", 0, tempName) == 0) Fail();
    TempCopy copy(tempName);

    if (GetFileAttributesA(FFileName.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!CopyFileA(FFileName.c_str(), copy.Path().c_str(), FALSE)) Fail();
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        Fail();
    }

    const char* keyText = key ? key->c_str() : nullptr;
    const char* valueText = value ? value->c_str() : nullptr;
    if (!WritePrivateProfileStringA(section.c_str(), keyText, valueText, copy.Path().c_str())) {
        DropProfileCache(copy.Path());
        Fail();
    }
    DropProfileCache(copy.Path());

    bool landed;
    if (key) {
        landed = ReadProfile(copy.Path(), section.c_str(), keyText) == AsReadBack(*value);
    } else {
        landed = !ContainsName(SplitNames(ReadProfile(copy.Path(), nullptr, nullptr)), section);
    }
    DropProfileCache(copy.Path());
    if (!landed) Fail();

    if (!MoveFileExA(copy.Path().c_str(), FFileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail();
    copy.Release();
}

void TIniFile::Fail() const { throw Exception("Unable to write to " + FFileName); }

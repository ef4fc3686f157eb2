#include "settings/IniFiles.h"

#include "core/Exception.h"
#include "core/ValueText.h"
#include "platform/ProgramFile.h"
#include "platform/SystemError.h"
#include "platform/WideText.h"
#include "platform/Win.h"

#include <utility>

namespace {

std::optional<char> gSeparatorOverride;

// Beyond this a settings file is no settings file: it is treated as unreadable.
constexpr uint64_t kMaxFileSize = 1u << 30;
// Longer values are refused, as the profile functions of other programs cannot hold them; no
// value of ours comes near (a protected password is a few hundred bytes).
constexpr size_t kMaxValue = 32767;

// Names compare as the profile functions compare them: A to Z the same as a to z, and no other
// byte folded (an 8-bit letter matches only itself).
const ini::CaseFold& ProfileCaseFold() { return ini::AsciiCaseFold(); }

// A line break or a zero byte would end the line early and let a value write keys or sections of
// its own, so such text is never written.
bool FitsOnOneLine(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

// The value as a reader gets it back: without surrounding blanks and without one pair of matching
// quotation marks around it whole.
std::string AsReadBack(const std::string& value) { return std::string(ini::Unquoted(ini::TrimBlanks(value))); }

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The NT name of a full path with a drive letter ("\??\C:\..."), which the native query takes
// at any length; empty for other paths.
std::wstring NtName(const std::wstring& path)
{
    std::wstring dos = path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
    if (dos.size() > 2 && dos[1] == L':' && dos.size() < 32000) return L"\\??\\" + dos;
    return {};
}

uint64_t Ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The attribute query by name that also gives the change time, which moves with every write and
// which no program can set back (unlike the last-write time). Resolved once; absent on systems
// without it, where size and last-write time alone tell a change.
struct NtAttributes {
    struct UnicodeString {
        USHORT Length, MaximumLength;
        PWSTR Buffer;
    };
    struct ObjectAttributes {
        ULONG Length;
        HANDLE RootDirectory;
        UnicodeString* ObjectName;
        ULONG Attributes;
        PVOID SecurityDescriptor, SecurityQualityOfService;
    };
    struct NetworkOpenInformation {
        LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
        LARGE_INTEGER AllocationSize, EndOfFile;
        ULONG FileAttributes;
    };
    using Query = LONG(WINAPI*)(ObjectAttributes*, NetworkOpenInformation*);

    Query query = nullptr;
    NtAttributes()
    {
        if (HMODULE ntdll = GetModuleHandleA("ntdll.dll"))
            query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryFullAttributesFile")));
    }
};

} // namespace

char SettingsDecimalSeparator()
{
    if (gSeparatorOverride) return *gSeparatorOverride;
    char buf[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 1 && buf[0] != '\0') return buf[0];
    return '.';
}

void OverrideSettingsDecimalSeparator(std::optional<char> separator) { gSeparatorOverride = separator; }

TIniFile::TIniFile(const std::wstring& fileName)
    : FFileName(FullPathName(fileName)), FSystemName(LongPathForm(FFileName)), FModel(std::string(), ProfileCaseFold())
{
}

// ---- looking at the file

TIniFile::Stamp TIniFile::Look(bool& ok) const
{
    static const NtAttributes nt;
    ok = true;
    Stamp s;
    if (std::wstring name = NtName(FFileName); nt.query && !name.empty()) {
        NtAttributes::UnicodeString us{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2),
                                       name.data()};
        NtAttributes::ObjectAttributes oa{sizeof(NtAttributes::ObjectAttributes), nullptr, &us,
                                          0x40 /* case-insensitive */, nullptr, nullptr};
        NtAttributes::NetworkOpenInformation info{};
        LONG status = nt.query(&oa, &info);
        if (status >= 0) {
            if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                FReadReason = "a folder of that name";
                ok = false;
                return s;
            }
            s.exists = true;
            s.size = static_cast<uint64_t>(info.EndOfFile.QuadPart);
            s.lastWrite = static_cast<uint64_t>(info.LastWriteTime.QuadPart);
            s.changed = static_cast<uint64_t>(info.ChangeTime.QuadPart);
            return s;
        }
        // Not found, or a path whose folder is missing.
        if (static_cast<ULONG>(status) == 0xC0000034u || static_cast<ULONG>(status) == 0xC000003Au) return s;
        // Anything else: ask the documented way, which tells the same cases apart.
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FSystemName.c_str(), GetFileExInfoStandard, &data)) {
        DWORD e = GetLastError();
        ok = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        if (!ok) FReadCause = SystemCause(e);
        return s;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        FReadReason = "a folder of that name";
        ok = false;
        return s;
    }
    s.exists = true;
    s.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    s.lastWrite = Ticks(data.ftLastWriteTime);
    return s;
}

void TIniFile::Refresh(bool always) const
{
    if (FShared && !always) return;
    if (FShareDepth > 0) FShared = true;
    FSeparatorInLook.reset();
    FReadCause = {};
    FReadReason.clear();
    bool ok = false;
    Stamp now = Look(ok);
    if (!ok) {
        // Reads keep what was last read; writes refuse.
        FUnreadable = true;
        FKnown = false;
        return;
    }
    if (FKnown && now == FStamp) return;
    if (!now.exists) {
        FModel = ini::IniModel(std::string(), ProfileCaseFold());
        FUtf16 = false;
        FWideLines.clear();
        LayPending();
        FStamp = now;
        FKnown = true;
        FUnreadable = false;
        FEverRead = true;
        return;
    }
    if (Load(now)) {
        FStamp = now;
        FKnown = true;
        FUnreadable = false;
        FEverRead = true;
    } else {
        FKnown = false;
        FUnreadable = true;
    }
}

// Reads the whole file; false when it cannot be read (held by another program, no access, too
// large). The stamp was taken before the read, so a change during the read is seen next time.
bool TIniFile::Load(const Stamp& stamp) const
{
    if (stamp.size > kMaxFileSize) {
        FReadReason = "larger than 1 GB";
        return false;
    }
    HANDLE h = CreateFileW(FSystemName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Gone since the look: a missing file is an empty one.
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            FModel = ini::IniModel(std::string(), ProfileCaseFold());
            FUtf16 = false;
            FWideLines.clear();
            LayPending();
            ++FLoads;
            return true;
        }
        FReadCause = SystemCause(e);
        return false;
    }
    std::string bytes;
    bool ok = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        FReadCause = LastSystemCause();
        ok = false;
    } else if (static_cast<uint64_t>(size.QuadPart) > kMaxFileSize) {
        FReadReason = "larger than 1 GB";
        ok = false;
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
            if (!ReadFile(h, bytes.data() + done, want, &got, nullptr)) {
                FReadCause = LastSystemCause();
                ok = false;
                break;
            }
            if (got == 0) break;  // shorter than it was a moment ago
            done += got;
        }
        bytes.resize(done);
    }
    CloseHandle(h);
    if (!ok) return false;
    // UTF-16 LE with its mark (an editor's "Unicode") is read through the ANSI code page, as the
    // profile functions read it. Big-endian UTF-16, which Windows' profile functions do not
    // read, counts as unreadable, so it is said and never written over.
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        FReadReason = "big-endian UTF-16 text";
        return false;
    }
    FWideLines.clear();
    if (utf16) bytes = Decoded(bytes);
    FUtf16 = utf16;
    FModel = ini::IniModel(std::move(bytes), ProfileCaseFold());
    LayPending();
    ++FLoads;
    return true;
}

void TIniFile::LayPending() const
{
    for (const auto& op : FPending) {
        try {
            Apply(op);
        } catch (const std::exception&) {
            // An outside edit made it a write that cannot land as asked; the others still do.
        }
    }
}

namespace {

// Lines and the runs of CR and LF between them, as the profile functions split a file.
template <class Text, class Each>
void ForEachLine(const Text& text, typename Text::value_type cr, typename Text::value_type lf, Each each)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != cr && text[end] != lf) ++end;
        size_t next = end;
        while (next < text.size() && (text[next] == cr || text[next] == lf)) ++next;
        each(text.substr(i, end - i), text.substr(end, next - end));
        i = next;
    }
}

std::string ToAnsi(const std::wstring& wide)
{
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ToWide(const std::string& ansi)
{
    if (ansi.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

} // namespace

std::string TIniFile::Decoded(const std::string& bytes) const
{
    // An odd last byte is a character of its own, as the profile functions read it.
    std::wstring wide((bytes.size() - 1) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        const unsigned low = static_cast<unsigned char>(bytes[2 + 2 * i]);
        const unsigned high = 3 + 2 * i < bytes.size() ? static_cast<unsigned char>(bytes[3 + 2 * i]) : 0;
        wide[i] = static_cast<wchar_t>(low | (high << 8));
    }
    std::string text;
    text.reserve(wide.size());
    ForEachLine(wide, L'\r', L'\n', [&](const std::wstring& line, const std::wstring& breaks) {
        std::string ansi = ToAnsi(line);
        if (ToWide(ansi) != line) FWideLines.emplace_back(ansi, line);
        text += ansi;
        text += ToAnsi(breaks);
    });
    return text;
}

std::string TIniFile::Encoded(const std::string& text) const
{
    // A line that reads as one the code page could not hold is that line, unchanged: in order,
    // so that two such lines of the same ANSI text keep their places.
    std::vector<bool> used(FWideLines.size(), false);
    std::wstring wide;
    wide.reserve(text.size());
    size_t from = 0;
    ForEachLine(text, '\r', '\n', [&](const std::string& line, const std::string& breaks) {
        bool found = false;
        for (size_t i = from; i < FWideLines.size() && !found; ++i) {
            if (used[i] || FWideLines[i].first != line) continue;
            wide += FWideLines[i].second;
            used[i] = true;
            from = i + 1;
            found = true;
        }
        if (!found) wide += ToWide(line);
        wide += ToWide(breaks);
    });
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + wide.size() * 2);
    for (wchar_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

bool TIniFile::Unreadable() const
{
    Refresh(true);
    return FUnreadable;
}

// ---- reads

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& dflt) const
{
    Refresh();
    return FModel.Read(section, key).value_or(dflt);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t dflt) const
{
    Refresh();
    const std::optional<std::string_view> text = FModel.ReadView(section, key);
    if (!text) return dflt;
    return ParseIniInteger(*text).value_or(dflt);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool dflt) const
{
    Refresh();
    const std::optional<std::string_view> text = FModel.ReadView(section, key);
    return text ? ReadFlagText(*text, dflt) : dflt;
}

double TIniFile::ReadDateTime(const std::string& section, const std::string& key, double dflt) const
{
    Refresh();
    const std::optional<std::string_view> text = FModel.ReadView(section, key);
    if (!text) return dflt;
    return ParseTimeStamp(*text, DecimalSeparator()).value_or(dflt);
}

// The user's decimal separator is read once per shared look, as the file is: a walk reads a
// time stamp per row.
char TIniFile::DecimalSeparator() const
{
    if (FShared && FSeparatorInLook) return *FSeparatorInLook;
    const char separator = SettingsDecimalSeparator();
    if (FShared) FSeparatorInLook = separator;
    return separator;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    Refresh();
    return FModel.SectionNames();
}

std::vector<std::string> TIniFile::ReadDistinctSections() const
{
    Refresh();
    return FModel.DistinctSectionNames();
}

bool TIniFile::SectionExists(const std::string& section) const
{
    Refresh();
    return FModel.HasSection(section);
}

bool TIniFile::SameName(const std::string& a, const std::string& b) const { return FModel.SameName(a, b); }

std::string TIniFile::Read(const std::string& section, const settings::TextKey& key) const
{
    return ReadString(section, key.name, key.dflt);
}
int32_t TIniFile::Read(const std::string& section, const settings::IntegerKey& key) const
{
    return ReadInteger(section, key.name, key.dflt);
}
bool TIniFile::Read(const std::string& section, const settings::FlagKey& key) const
{
    return ReadBool(section, key.name, key.dflt);
}
double TIniFile::Read(const std::string& section, const settings::StampKey& key) const
{
    return ReadDateTime(section, key.name, key.dflt);
}

// ---- changes

void TIniFile::TChange::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    FOps.push_back({section, key, value});
}
void TIniFile::TChange::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, FormatIniInteger(value));
}
void TIniFile::TChange::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, FormatFlag(value));
}
void TIniFile::TChange::WriteDateTime(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FormatTimeStamp(value, SettingsDecimalSeparator()));
}
void TIniFile::TChange::EraseSection(const std::string& section) { FOps.push_back({section, std::nullopt, {}}); }
void TIniFile::TChange::Write(const std::string& section, const settings::TextKey& key, const std::string& value)
{
    WriteString(section, key.name, value);
}
void TIniFile::TChange::Write(const std::string& section, const settings::IntegerKey& key, int32_t value)
{
    WriteInteger(section, key.name, value);
}
void TIniFile::TChange::Write(const std::string& section, const settings::FlagKey& key, bool value)
{
    WriteBool(section, key.name, value);
}
void TIniFile::TChange::Write(const std::string& section, const settings::StampKey& key, double value)
{
    WriteDateTime(section, key.name, value);
}

void TIniFile::TChange::Commit()
{
    std::vector<Op> ops = std::move(FOps);
    FOps.clear();
    FFile->Commit(ops);
}

void TIniFile::EraseSection(const std::string& section)
{
    TChange c = Change();
    c.EraseSection(section);
    c.Commit();
}

namespace {

// The temporary file of a write; removed unless it has replaced the settings file.
class TempFile {
public:
    explicit TempFile(std::wstring path) : FPath(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (!FPath.empty()) DeleteFileW(FPath.c_str());
    }
    const std::wstring& Path() const { return FPath; }
    void Release() { FPath.clear(); }

private:
    std::wstring FPath;
};

bool WriteAll(HANDLE h, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(h, bytes.data() + done, want, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

} // namespace

std::string TIniFile::UnreadableReason() const
{
    return FReadReason.empty() ? "the file cannot be read" : "the file cannot be read: " + FReadReason;
}

void TIniFile::Apply(const TChange::Op& op) const
{
    if (op.key) {
        FModel.Write(op.section, *op.key, op.value);
        // A name the file cannot hold (a key with "=", blanks that do not count) would land
        // somewhere else; only a write that reads back as written may land.
        if (FModel.Read(op.section, *op.key) != AsReadBack(op.value))
            Refuse("[" + op.section + "] " + *op.key + " would not read back as written");
    } else {
        FModel.EraseSection(op.section);
        if (FModel.HasSection(op.section)) Refuse("[" + op.section + "] would not be erased");
    }
}

void TIniFile::Commit(std::vector<TChange::Op>& ops)
{
    if (ops.empty()) return;
    for (const auto& op : ops) {
        // The reasons name the section and the key, never a value: it may be a password.
        if (op.section.empty()) Refuse("an empty section name");
        if (!FitsOnOneLine(op.section)) Refuse("a section name with a line break or a zero byte");
        if (!op.key) continue;
        const std::string where = "[" + op.section + "] ";
        if (op.key->empty()) Refuse("an empty key name in " + op.section);
        if (!FitsOnOneLine(*op.key)) Refuse("a key name with a line break or a zero byte in " + where);
        if (!FitsOnOneLine(op.value)) Refuse("a value with a line break or a zero byte for " + where + *op.key);
        if (op.value.size() > kMaxValue)
            Refuse("a value of " + std::to_string(op.value.size()) + " bytes, over " + std::to_string(kMaxValue) +
                   ", for " + where + *op.key);
    }

    // What is in the file now is what the change applies to; what was never read is never
    // written over.
    Refresh(true);
    if (FUnreadable && !FEverRead) Fail(FReadCause, UnreadableReason());

    // The change is made on the model itself; a failure parses the text it had again.
    std::string before = FModel.Text();
    const auto restore = [&] { FModel = ini::IniModel(std::move(before), ProfileCaseFold()); };
    try {
        for (const auto& op : ops) Apply(op);
    } catch (...) {
        restore();
        throw;
    }
    if (FModel.Text() == before && FPending.empty()) return;
    try {
        // Held unreadable after it was read: it cannot be written either, and what it holds now
        // is seen once it can be read again.
        if (FUnreadable) Fail(FReadCause, UnreadableReason());
        WriteModel();
    } catch (const ESettingsWriteFailed&) {
        if (!FWriteFailing) {
            // The first failure says so and lands nothing.
            FWriteFailing = true;
            restore();
            throw;
        }
        // Later ones keep their change for the next write that works.
        FPending.insert(FPending.end(), ops.begin(), ops.end());
    }
}

bool TIniFile::WritePending()
{
    if (FPending.empty()) return true;
    Refresh(true);
    if (FUnreadable) return false;
    try {
        WriteModel();
    } catch (const ESettingsWriteFailed&) {
        return false;
    }
    return true;
}

void TIniFile::WriteModel()
{
    if (FUtf16)
        WriteReplacement(Encoded(FModel.Text()));
    else
        WriteReplacement(FModel.Text());  // no copy of a large file's text
    FPending.clear();
    FWriteFailing = false;
    bool looked = false;
    Stamp stamp = Look(looked);
    FKnown = looked && stamp.exists;
    FStamp = stamp;
}

// The full content to a temporary file beside the settings file, flushed to the disk, then moved
// over the file in one step.
void TIniFile::WriteReplacement(const std::string& content) const
{
    // Every write makes its temporary file under the same name while that name is free (a write
    // moves or removes its file): a new name per write made each flush and move of the folder's
    // entries slower. A file of that name left by a write whose removal failed is never written
    // into; the next name is taken instead.
    constexpr unsigned kNamesTried = 16;
    std::wstring path;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned tried = 0; h == INVALID_HANDLE_VALUE && tried < kNamesTried; ++tried) {
        if (tried > 0) ++FTempSequence;
        path = LongPathForm(FFileName + WideFromAnsi(kSettingsTempMark) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(FTempSequence) + L".tmp");
        h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) Fail(LastSystemCause());  // nothing of ours was made
    TempFile temp(std::move(path));
    bool ok = WriteAll(h, content) && FlushFileBuffers(h);
    ErrorCause cause = ok ? ErrorCause{} : LastSystemCause();
    if (!CloseHandle(h) && ok) {
        ok = false;
        cause = LastSystemCause();
    }
    if (!ok) Fail(cause);
    if (!ReplaceWithRetries(temp.Path(), FSystemName)) Fail(LastSystemCause());
    temp.Release();
}

// A file that another program has open for a moment (an editor or a backup tool reading it, the
// profile functions of a tool) cannot be replaced until that program lets go: the move is tried
// again for a short while before it counts as failed. A file held for longer still fails, within
// a wait that the window does not feel.
bool TIniFile::ReplaceWithRetries(const std::wstring& from, const std::wstring& to)
{
    constexpr int kTries = 16;
    constexpr DWORD kPauseMs = 15;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if (attempt == kTries || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
                                  error != ERROR_LOCK_VIOLATION))
            return false;
        Sleep(kPauseMs);
    }
}

void TIniFile::Fail(ErrorCause cause, std::string reason) const
{
    throw ESettingsWriteFailed(Utf8FromWide(FFileName), std::move(cause), std::move(reason));
}

void TIniFile::Refuse(std::string reason) const
{
    throw ESettingsValueRefused(Utf8FromWide(FFileName), std::move(reason));
}

ESettingsUnreadable TIniFile::ReadFailure() const
{
    return ESettingsUnreadable(Utf8FromWide(FFileName), FReadCause, FReadReason);
}

void TIniFile::RemoveLeftovers() const
{
    const std::wstring prefix = FFileName + WideFromAnsi(kSettingsTempMark);
    const std::wstring folder = FolderOf(FFileName);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(LongPathForm(prefix + L"*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    const std::wstring namePrefix = prefix.substr(folder.size());
    do {
        std::wstring name = data.cFileName;
        if (name.size() <= namePrefix.size() || lstrcmpiW(name.substr(0, namePrefix.size()).c_str(), namePrefix.c_str()))
            continue;
        // "<pid>-<n>.tmp": a file of a program that still runs may be about to replace the settings.
        DWORD pid = 0;
        for (size_t i = namePrefix.size(); i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i)
            pid = pid * 10 + static_cast<DWORD>(name[i] - '0');
        if (pid != 0 && pid != GetCurrentProcessId()) {
            if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
                bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
                CloseHandle(process);
                if (running) continue;
            }
        }
        DeleteFileW(LongPathForm(folder + name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

/*
 * Creates a uniquely named folder under the system temp folder, nests long-named folders in it
 * when asked, and deletes the whole tree when the object goes. The outermost path is kept for
 * removal and the innermost for the test's files. Listing, removal and the name search share one
 * directory walker that hands each entry to a callback. The file helpers work on wide paths and
 * pass them through LongPathForm, which the deep folders rely on.
 */
#include "TempFolder.h"

#include "platform/ProgramFile.h"
#include "platform/WideText.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace orbu::test {

namespace {

std::atomic<unsigned> gCount{0};

// Calls visit for each entry of folder (not "." and ".."), with its full path and whether it is a folder.
void ForEach(const std::wstring& folder, const std::function<void(const std::wstring&, bool)>& visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(LongPathForm(folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        visit(folder + L"\\" + name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The path in the ANSI code page; empty when the code page cannot spell every character of it.
std::string AnsiFromWide(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
    // Converting back shows whether anything was lost: a character the code page lacks becomes a
    // substitute such as "?", the round trip then differs from wide, and the result is empty.
    return WideFromAnsi(ansi) == wide ? ansi : std::string();
}

}  // namespace

TempFolder::TempFolder(FolderName name, bool deep)
{
    wchar_t temp[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, temp)) throw std::runtime_error("GetTempPathW failed");
    // A name left by an earlier run of the same process id is passed over.
    for (unsigned attempt = 0; attempt < 100 && FRoot.empty(); ++attempt) {
        std::wstring candidate = std::wstring(temp) + L"orbu-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(++gCount);
        if (name == FolderName::Foreign) candidate += L"-" + kForeignName;
        // CreateDirectoryW fails on a name that exists, so success means the folder is new; on
        // failure FRoot stays empty and the loop tries the next number.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) FRoot = candidate;
    }
    if (FRoot.empty()) throw std::runtime_error("cannot make a temp folder");
    FPath = FRoot;
    // Each level adds 39 UTF-16 units: a separator, 13 for kForeignName (its emoji takes two), a
    // hyphen and 24 letters. MAX_PATH is 260, so the loop stops above 280: a root of 60 units gets
    // six levels and ends at 294.
    while (deep && FPath.size() <= MAX_PATH + 20) {
        FPath += L"\\" + kForeignName + L"-" + std::wstring(24, L'd');
        if (!CreateDirectoryW(LongPathForm(FPath).c_str(), nullptr)) throw std::runtime_error("cannot make a deep folder");
    }
    FAnsiPath = AnsiFromWide(FPath);
}

TempFolder::~TempFolder() { RemoveTree(FRoot); }

const std::string& TempFolder::AnsiPath() const
{
    if (FAnsiPath.empty()) throw std::logic_error("this folder has no ANSI form: " + Utf8FromWide(FPath));
    return FAnsiPath;
}

std::vector<std::wstring> TempFolder::Names() const
{
    std::vector<std::wstring> names;
    ForEach(FPath, [&](const std::wstring& path, bool isFolder) {
        if (!isFolder) names.push_back(path.substr(FPath.size() + 1));
    });
    // Directory order depends on the file system; sorting by code unit gives tests a fixed order
    // to compare with, upper case before lower.
    std::sort(names.begin(), names.end());
    return names;
}

FilePath::FilePath(const std::string& ansi) : FWide(WideFromAnsi(ansi)) {}

std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string ReadBytes(const FilePath& path)
{
    // Sharing read, write and delete lets this open succeed beside a handle with write access,
    // such as a HeldFile, as long as that handle's own share mode allows reading.
    const HANDLE h = CreateFileW(LongPathForm(path.Wide()).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + Utf8FromWide(path.Wide()));
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

void WriteBytes(const FilePath& path, const std::string& bytes)
{
    const HANDLE h =
        CreateFileW(LongPathForm(path.Wide()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    // The byte count is checked as well as the result. Empty bytes pass with put at 0 and leave an
    // empty file.
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) throw std::runtime_error("cannot write " + Utf8FromWide(path.Wide()));
}

bool FileExists(const FilePath& path)
{
    return GetFileAttributesW(LongPathForm(path.Wide()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FileText(const FilePath& path)
{
    try {
        return ReadBytes(path);
    } catch (const std::exception&) {
        return {};
    }
}

std::string Utf16Bytes(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        // Low byte first, as the mark announces: L"A" gives FF FE 41 00.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

void RemoveTree(const std::wstring& folder)
{
    ForEach(folder, [](const std::wstring& path, bool isFolder) {
        if (isFolder) {
            RemoveTree(path);
        } else {
            // DeleteFileW refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesW(LongPathForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(LongPathForm(path).c_str());
        }
    });
    // Only an empty folder can be removed, so this comes after the contents, when ForEach has also
    // closed its search handle.
    RemoveDirectoryW(LongPathForm(folder).c_str());
}

std::vector<std::wstring> NamesWithQuestionMarks(const std::wstring& root)
{
    std::vector<std::wstring> found;
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
        ForEach(folder, [&](const std::wstring& path, bool isFolder) {
            // Searching from folder.size() leaves out the parent path, so a "?" higher up is not
            // reported again for each entry below it.
            if (path.find(L'?', folder.size()) != std::wstring::npos) found.push_back(path);
            if (isFolder) walk(path);
        });
    };
    walk(root);
    return found;
}

HeldFile::HeldFile(const FilePath& path, DWORD share)
    : FHandle(CreateFileW(LongPathForm(path.Wide()).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                          OPEN_EXISTING, 0, nullptr))
{
}

HeldFile::~HeldFile() { Close(); }

void HeldFile::Close()
{
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    // Marks the handle as closed, so the destructor does nothing after an explicit Close.
    FHandle = INVALID_HANDLE_VALUE;
}

bool HeldFile::Append(const std::string& bytes)
{
    DWORD done = 0;
    // Seeks to the end on each call, so the bytes follow whatever another handle has added since.
    // Without an open handle the seek fails and the result is false.
    return SetFilePointer(FHandle, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
           WriteFile(FHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
}

}  // namespace orbu::test

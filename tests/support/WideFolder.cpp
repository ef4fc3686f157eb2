/*
 * Builds a temp folder whose name lies outside the ANSI code page, optionally nested past
 * MAX_PATH, and removes the tree when the object is destroyed. Files belong in the innermost
 * folder, while removal starts from the outermost. Reading, writing and existence checks report
 * failure through their return values, unlike the constructor, which throws. One directory walker
 * serves the listing, the removal and the search for damaged names.
 */
#include "WideFolder.h"

#include "platform/ProgramFile.h"
#include "platform/Win.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace orbu::test {

namespace {

std::atomic<unsigned> gCount{0};

// Calls visit for each entry of folder (not "." and ".."), with its full path and whether it is a folder.
void ForEach(const std::wstring& folder, const std::function<void(const std::wstring&, bool)>& visit) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(LongPathForm(folder + L"\\*").c_str(), &data);
    // A folder that is missing or cannot be listed counts as having no entries.
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        visit(folder + L"\\" + name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

void RemoveTree(const std::wstring& folder) {
    ForEach(folder, [](const std::wstring& path, bool isFolder) {
        if (isFolder) {
            RemoveTree(path);
        } else {
            // A read-only file cannot be deleted until this attribute is cleared.
            SetFileAttributesW(LongPathForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(LongPathForm(path).c_str());
        }
    });
    // Comes last because RemoveDirectoryW takes only an empty folder; the recursion has emptied
    // the inner ones the same way.
    RemoveDirectoryW(LongPathForm(folder).c_str());
}

WideFolder::WideFolder(bool deep) {
    wchar_t temp[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, temp)) throw std::runtime_error("GetTempPathW failed");
    // Each attempt takes a new number from gCount, so a folder left under the same process id
    // costs one attempt; after 100 failures the constructor throws.
    for (unsigned attempt = 0; attempt < 100 && FRoot.empty(); ++attempt) {
        const std::wstring candidate = std::wstring(temp) + L"orbu-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(gCount++) + L"-" + kForeignName;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) FRoot = candidate;
    }
    if (FRoot.empty()) throw std::runtime_error("cannot make a folder with a foreign name");
    FPath = FRoot;
    // The margin of 20 puts the folder itself clearly beyond MAX_PATH (260), before any file name
    // is added. At 39 UTF-16 units a level, a root of 50 units reaches 245 after five levels and
    // stops at 284 after six.
    while (deep && FPath.size() <= MAX_PATH + 20) {
        FPath += L"\\" + kForeignName + L"-" + std::wstring(24, L'd');
        if (!CreateDirectoryW(LongPathForm(FPath).c_str(), nullptr)) throw std::runtime_error("cannot make a deep folder");
    }
}

WideFolder::~WideFolder() { RemoveTree(FRoot); }

std::vector<std::wstring> WideFolder::Names() const {
    std::vector<std::wstring> names;
    ForEach(FPath, [&](const std::wstring& path, bool isFolder) {
        // The extra 1 skips the separator: with FPath "C:\t", the entry "C:\t\a.txt" is cut at 5
        // and gives "a.txt".
        if (!isFolder) names.push_back(path.substr(FPath.size() + 1));
    });
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWideFile(const std::wstring& path) {
    const HANDLE h = CreateFileW(LongPathForm(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

bool WriteWideFile(const std::wstring& path, const std::string& bytes) {
    const HANDLE h = CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    // A short write counts as failure, though the old contents are already gone by then, since
    // CREATE_ALWAYS empties the file on opening.
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

bool WideFileExists(const std::wstring& path) {
    // True for a folder as well as a file, since both have attributes.
    return GetFileAttributesW(LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> NamesWithQuestionMarks(const std::wstring& root) {
    std::vector<std::wstring> found;
    // Held in a named std::function so that the lambda can call itself for subfolders.
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
        ForEach(folder, [&](const std::wstring& path, bool isFolder) {
            // The search starts at the separator after folder, so only the entry's own name is
            // tested.
            if (path.find(L'?', folder.size()) != std::wstring::npos) found.push_back(path);
            if (isFolder) walk(path);
        });
    };
    walk(root);
    return found;
}

}  // namespace orbu::test

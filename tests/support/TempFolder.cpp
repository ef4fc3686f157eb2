#include "TempFolder.h"

#include "WideFolder.h"
#include "platform/WideText.h"

#include <atomic>
#include <stdexcept>

namespace orbu::test {

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    char base[MAX_PATH + 1] = {};
    if (!GetTempPathA(sizeof base, base)) throw std::runtime_error("GetTempPathA failed");
    // A name left by an earlier run of the same process id is passed over.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base) + "orbu-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(++counter);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temp folder");
}

TempFolder::~TempFolder() { RemoveTree(WideFromAnsi(FPath)); }

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((FPath + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// Through the wide helpers, which read and write every file of the tests.
std::string ReadBytes(const std::string& path)
{
    const std::wstring wide = WideFromAnsi(path);
    if (!WideFileExists(wide)) throw std::runtime_error("cannot read " + path);
    return ReadWideFile(wide);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    if (!WriteWideFile(WideFromAnsi(path), bytes)) throw std::runtime_error("cannot write " + path);
}

std::string FileText(const std::string& path)
{
    try {
        return FileExists(path) ? ReadBytes(path) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

bool FileExists(const std::string& path) { return WideFileExists(WideFromAnsi(path)); }

HeldFile::HeldFile(const std::string& path, DWORD share)
    : FHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr))
{
}

HeldFile::~HeldFile() { Close(); }

void HeldFile::Close()
{
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
}

bool HeldFile::Append(const std::string& bytes)
{
    DWORD done = 0;
    return SetFilePointer(FHandle, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
           WriteFile(FHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
}

}  // namespace orbu::test

#include "platform/ProgramFile.h"

#include "platform/Win.h"

namespace {

std::wstring& Override() {
    static std::wstring path;
    return path;
}

// Asked once: the program's file does not move while it runs.
std::wstring ModuleFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A full buffer means the path may have been cut: ask again with more room.
        if (n < path.size() - 1 || path.size() > 65536) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring ProgramFile() {
    if (!Override().empty()) return Override();
    static const std::wstring file = ModuleFile();
    return file;
}

std::wstring ProgramFolder() {
    const std::wstring file = ProgramFile();
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
}

void SetProgramFileForTest(std::wstring path) { Override() = std::move(path); }

std::wstring LongPathForm(const std::wstring& fullPath) {
    if (fullPath.size() < MAX_PATH || fullPath.rfind(L"\\\\?\\", 0) == 0) return fullPath;
    if (fullPath.size() > 2 && fullPath[1] == L':') return L"\\\\?\\" + fullPath;
    if (fullPath.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + fullPath.substr(2);
    return fullPath;
}

std::wstring FullPathName(const std::wstring& name) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (got == 0) return name;
        if (got < buffer.size()) {
            buffer.resize(got);
            return buffer;
        }
        buffer.assign(got + 1, L'\0');
    }
}

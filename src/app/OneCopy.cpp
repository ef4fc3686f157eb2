#include "app/OneCopy.h"

#include "platform/ProgramFile.h"

#include <cstdint>
#include <cstdio>
#include <thread>

// What the first copy puts beside its claim. The window goes in first, the mark last, so a
// second start that sees the mark sees the window.
struct TOneCopy::Shared {
    volatile LONG ready;
    DWORD processId;
    std::uint64_t window;
};

namespace {

TOneCopy* gClaim = nullptr;

// The path as Windows compares it: full, with long names where the path exists, in upper case.
std::wstring Comparable(const std::wstring& path) {
    std::wstring full = FullPathName(path);
    if (full.rfind(L"\\\\?\\", 0) == 0) full.erase(0, 4);
    // The settings file need not exist yet; its folder does.
    const size_t slash = full.find_last_of(L'\\');
    std::wstring folder = slash == std::wstring::npos ? full : full.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? std::wstring() : full.substr(slash);
    std::wstring longFolder(folder.size() + MAX_PATH, L'\0');
    DWORD n = GetLongPathNameW(LongPathForm(folder).c_str(), longFolder.data(), static_cast<DWORD>(longFolder.size()));
    if (n >= longFolder.size()) {
        longFolder.assign(n + 1, L'\0');
        n = GetLongPathNameW(LongPathForm(folder).c_str(), longFolder.data(), static_cast<DWORD>(longFolder.size()));
    }
    if (n > 0 && n < longFolder.size()) {
        longFolder.resize(n);
        if (longFolder.rfind(L"\\\\?\\", 0) == 0) longFolder.erase(0, 4);
        folder = longFolder;
    }
    std::wstring comparable = folder + name;
    if (!comparable.empty()) {
        std::wstring upper(comparable.size(), L'\0');
        const int got = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, comparable.data(),
                                     static_cast<int>(comparable.size()), upper.data(), static_cast<int>(upper.size()));
        if (got == static_cast<int>(upper.size())) comparable = upper;
    }
    return comparable;
}

// FNV-1a over the UTF-16 units, in two independent 64-bit halves.
std::wstring Hash(const std::wstring& text) {
    std::uint64_t a = 14695981039346656037ull, b = 0x6c62272e07bb0142ull;
    for (wchar_t unit : text) {
        for (unsigned shift : {0u, 8u}) {
            const auto byte = static_cast<unsigned char>(static_cast<unsigned>(unit) >> shift);
            a = (a ^ byte) * 1099511628211ull;
            b = (b ^ byte) * 0x100000001b3ull;
            b ^= b >> 29;
        }
    }
    wchar_t out[40];
    std::swprintf(out, 40, L"%016llx%016llx", static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return out;
}

}  // namespace

std::wstring TOneCopy::NameFor(const std::wstring& settingsFile) {
    return L"Local\\ORBU-" + Hash(Comparable(settingsFile));
}

TOneCopy::TOneCopy(const std::wstring& settingsFile) {
    FMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared),
                                  NameFor(settingsFile).c_str());
    if (!FMapping) return;
    FSecond = GetLastError() == ERROR_ALREADY_EXISTS;
    FShared = static_cast<Shared*>(MapViewOfFile(FMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Shared)));
    if (!FSecond && !gClaim) gClaim = this;
}

TOneCopy::~TOneCopy() {
    if (gClaim == this) gClaim = nullptr;
    if (FShared) UnmapViewOfFile(FShared);
    if (FMapping) CloseHandle(FMapping);
}

bool TOneCopy::ShowFirst(std::chrono::milliseconds within) const {
    if (!FSecond || !FShared) return false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    // The first copy may still be making its window.
    while (InterlockedCompareExchange(&FShared->ready, 0, 0) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(FShared->window));
    const DWORD processId = FShared->processId;
    DWORD owner = 0;
    // A window of that number in another process is not the first copy's.
    if (!IsWindow(window) || !GetWindowThreadProcessId(window, &owner) || owner != processId) return false;
    // This start came from the user and may take the foreground: it lets the first copy have it.
    AllowSetForegroundWindow(processId);
    return PostMessageW(window, ShowRunningCopyMessage(), 0, 0) != FALSE;
}

void TOneCopy::Publish(HWND window) {
    if (FSecond || !FShared) return;
    FShared->window = reinterpret_cast<std::uintptr_t>(window);
    FShared->processId = GetCurrentProcessId();
    InterlockedExchange(&FShared->ready, 1);
}

UINT ShowRunningCopyMessage() {
    static const UINT message = RegisterWindowMessageW(L"ORBU-ShowRunningCopy");
    return message;
}

void PublishMainWindow(HWND window) {
    if (gClaim) gClaim->Publish(window);
}

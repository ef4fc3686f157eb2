#include "platform/SystemLibrary.h"

#include "platform/SystemError.h"

std::wstring TSystemLibrary::PathInSystemFolder(const wchar_t* name) {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0) return {};
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);  // the size it needs, with its terminator
    }
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder + name;
}

HMODULE TSystemLibrary::Module() {
    std::call_once(FOnce, [this] {
        const std::wstring path = PathInSystemFolder(FName);
        if (path.empty()) {
            FLoadError = GetLastError();
            return;
        }
        // The DLLs it needs in turn are looked for from its own folder too, not from ours.
        FModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!FModule) FLoadError = GetLastError();
    });
    return FModule;
}

FARPROC TSystemLibrary::Address(const char* function) {
    HMODULE module = Module();
    return module ? GetProcAddress(module, function) : nullptr;
}

ErrorCause TSystemLibrary::MissingCause() {
    if (Module()) return SystemCause(ERROR_PROC_NOT_FOUND);
    return SystemCause(FLoadError ? FLoadError : ERROR_MOD_NOT_FOUND);
}

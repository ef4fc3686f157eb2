#pragma once
// A DLL of Windows loaded the first time the program needs it, not at its start: crypt32 and
// secur32 cost a start tens of milliseconds (their process attach loads further packages), and
// most runs never speak TLS. Loaded by its full path in the system folder, never by its bare
// name, which searches the program's own folder first: a program that lives in a user's folder
// must not pick up a DLL someone put beside it. Once loaded it stays loaded for the life of the
// process, so a function handed out never goes away.
#include "core/Exception.h"
#include "platform/Win.h"

#include <mutex>

class TSystemLibrary {
public:
    // name: the file name only, e.g. L"crypt32.dll". Nothing is loaded yet.
    constexpr explicit TSystemLibrary(const wchar_t* name) : FName(name) {}
    TSystemLibrary(const TSystemLibrary&) = delete;
    TSystemLibrary& operator=(const TSystemLibrary&) = delete;

    // Loads the library on the first call (from any thread, once); nullptr when it cannot be
    // loaded. Later calls give the same answer without trying again.
    HMODULE Module();
    // The exported function, or nullptr when the library or the function is missing.
    FARPROC Address(const char* function);
    // The same, as the caller's function pointer type; take that type from the system header's
    // own declaration (decltype(&CryptProtectData)) so the calling convention cannot differ.
    template <typename F>
    F Function(const char* function) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(Address(function)));
    }
    // The same into a pointer declared with that type.
    template <typename F>
    void Find(F& out, const char* function) {
        out = Function<F>(function);
    }
    // What a caller raises when Module() or a function is missing: why the library did not load,
    // else that a function was not found.
    ErrorCause MissingCause();

    // The full path the library is loaded from: the system folder and the name.
    static std::wstring PathInSystemFolder(const wchar_t* name);

private:
    const wchar_t* FName;
    std::once_flag FOnce;
    HMODULE FModule = nullptr;
    unsigned long FLoadError = 0;
};

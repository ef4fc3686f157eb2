/*
 * Reads, writes and deletes one value under the current user's Run key, which Windows goes through
 * at logon. Reading and writing each open the key for just that call and build the value's name
 * and command afresh, so no registry state is held between calls. A failed read counts as "off",
 * while a failed change ends in an exception.
 */
#include "app/StartWithWindows.h"

#include "core/Exception.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/SystemError.h"
#include "platform/Win.h"

#include <vector>

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A local static, built on first use; while it is empty, RunValueName falls back to "ORBU".
std::string& ValueNameOverride() {
    static std::string name;
    return name;
}

class TRunKey {
public:
    // Creates the key when it is missing, so even a query can add an empty Run key. After a
    // failure Get() is null and Result() says why.
    explicit TRunKey(REGSAM access) {
        FResult = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, access, nullptr, &FKey, nullptr);
        if (FResult != ERROR_SUCCESS) FKey = nullptr;
    }
    ~TRunKey() {
        if (FKey) RegCloseKey(FKey);
    }
    TRunKey(const TRunKey&) = delete;
    TRunKey& operator=(const TRunKey&) = delete;
    HKEY Get() const { return FKey; }
    // The opening's result code.
    LONG Result() const { return FResult; }

private:
    HKEY FKey = nullptr;
    LONG FResult = ERROR_SUCCESS;
};

// The value's text, however long; false when there is none or it is no text.
bool ReadRunValue(HKEY key, const std::wstring& name, std::wstring& text) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // Room for a closing zero that the value may lack; the value may also grow between the calls.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    // Sizes are in bytes and the last element is held back as the terminator: 10 bytes stored give
    // 7 elements and an offer of 12 bytes. A value that has outgrown this fails the second query
    // and reads as absent.
    size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    text.assign(data.data());
    return true;
}

}  // namespace

std::string RunValueName() { return ValueNameOverride().empty() ? "ORBU" : ValueNameOverride(); }

void SetRunValueNameForTest(const std::string& name) { ValueNameOverride() = name; }

std::wstring RunCommand() { return L"\"" + ProgramFile() + L"\""; }

bool StartsWithWindows() {
    TRunKey key(KEY_QUERY_VALUE);
    if (!key.Get()) return false;
    std::wstring data;
    if (!ReadRunValue(key.Get(), WideFromAnsi(RunValueName()), data)) return false;
    // The comparison ignores case but needs the quotes, so an unquoted path or one with added
    // arguments counts as off.
    return lstrcmpiW(data.c_str(), RunCommand().c_str()) == 0;
}

void SetStartWithWindows(bool on) {
    TRunKey key(KEY_SET_VALUE);
    // If the key did not open, this code goes straight to the throw below.
    LONG result = key.Result();
    if (key.Get()) {
        const std::wstring name = WideFromAnsi(RunValueName());
        if (on) {
            const std::wstring command = RunCommand();
            // The byte count includes the closing zero: a command of 10 characters is stored as 22
            // bytes.
            result = RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        } else {
            result = RegDeleteValueW(key.Get(), name.c_str());
            // A value already gone is the wanted state, so switching off twice succeeds.
            if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
        }
    }
    // The registry's result code is the cause; the text is what the box has always shown.
    if (result != ERROR_SUCCESS)
        throw Exception(std::string("Unable to ") + (on ? "write" : "remove") + " HKEY_CURRENT_USER\\" +
                            Utf8FromWide(kRunKey) + "\\" + Utf8FromAnsi(RunValueName()),
                        SystemCause(static_cast<unsigned long>(result)));
}

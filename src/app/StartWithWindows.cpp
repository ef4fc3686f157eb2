#include "app/StartWithWindows.h"

#include "core/Exception.h"
#include "platform/SystemError.h"
#include "platform/Win.h"

namespace {

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string& ValueNameOverride() {
    static std::string name;
    return name;
}

class TRunKey {
public:
    explicit TRunKey(REGSAM access) {
        FResult = RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, access, nullptr, &FKey, nullptr);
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

}  // namespace

std::string RunValueName() { return ValueNameOverride().empty() ? "ORBU" : ValueNameOverride(); }

void SetRunValueNameForTest(const std::string& name) { ValueNameOverride() = name; }

std::string RunCommand() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    return "\"" + std::string(path, n) + "\"";
}

bool StartsWithWindows() {
    TRunKey key(KEY_QUERY_VALUE);
    if (!key.Get()) return false;
    char data[MAX_PATH * 4 + 3] = {};
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key.Get(), RunValueName().c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return false;
    return (type == REG_SZ || type == REG_EXPAND_SZ) && lstrcmpiA(data, RunCommand().c_str()) == 0;
}

void SetStartWithWindows(bool on) {
    TRunKey key(KEY_SET_VALUE);
    LONG result = key.Result();
    if (key.Get()) {
        const std::string name = RunValueName();
        if (on) {
            const std::string command = RunCommand();
            result = RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>(command.size() + 1));
        } else {
            result = RegDeleteValueA(key.Get(), name.c_str());
            if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
        }
    }
    // The registry's result code is the cause; the text is what the box has always shown.
    if (result != ERROR_SUCCESS)
        throw Exception(std::string("Unable to ") + (on ? "write" : "remove") + " HKEY_CURRENT_USER\\" + kRunKey +
                            "\\" + RunValueName(),
                        SystemCause(static_cast<unsigned long>(result)));
}

/*
 * Reads one value of the current user's Run key, with the same "<absent>" for a key that does not
 * open and a value that cannot be read.
 */
#include "RunValue.h"

#include "platform/Win.h"

namespace orbu::test {

std::wstring ReadRunValue(const std::wstring& name) {
    HKEY key = nullptr;
    std::wstring value = L"<absent>";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return value;
    wchar_t data[4096] = {};
    // One zeroed wchar_t is held back, so data ends in a null even if the stored string has none.
    DWORD size = sizeof(data) - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        value = data;
    RegCloseKey(key);
    return value;
}

}  // namespace orbu::test

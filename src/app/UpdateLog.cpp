#include "app/UpdateLog.h"

#include "core/Ascii.h"
#include "platform/Win.h"
#include "platform/ui/Clock.h"

#include <cstdio>

namespace {

std::string& FileNameOverride() {
    static std::string path;
    return path;
}

// A value on one line, in double quotes, with every secret blotted out.
std::string Quoted(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // In any letter case: a reply is upper-cased.
        for (size_t at = ascii::FindSameText(text, secret); at != std::string::npos;
             at = ascii::FindSameText(text, secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"') c = c == '"' ? '\'' : ' ';
    if (text.size() > 200) text = text.substr(0, 200) + "...";
    return "\"" + text + "\"";
}

std::uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

std::string TUpdateLog::FileName() {
    if (!FileNameOverride().empty()) return FileNameOverride();
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string name(path, n);
    size_t slash = name.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "ORBU.log";
}

void TUpdateLog::SetFileNameForTest(const std::string& path) { FileNameOverride() = path; }

std::string IsoLocalTime(double stamp) {
    SYSTEMTIME t;
    if (!DecodeTimeStamp(stamp, t)) return {};
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

bool TUpdateLog::Write(const std::string& text) {
    if (Enabled && !Enabled()) return false;
    const std::string path = FileName();
    const std::string line = IsoLocalTime(Now()) + " " + text + "\r\n";
    if (FileSize(path) + line.size() > kRotateBytes) {
        // A log that cannot be rotated stops growing rather than fill the disk.
        if (!MoveFileExA(path.c_str(), (path + ".1").c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    }
    // Shared every way, so a viewer or another ORBU never blocks it, and never waits for one.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    CloseHandle(file);
    return ok;
}

void TUpdateLog::Exchange(const std::string& key, const std::string& address, const std::string& code,
                          const std::string& message, bool updated, const std::string& cause,
                          const std::vector<std::string>& secrets) {
    std::string text = "update " + key + " address=" + address + " reply=" + Quoted(code, secrets) +
                       " message=" + Quoted(message, secrets) + (updated ? " updated" : " not updated");
    if (!cause.empty()) text += " cause=" + Quoted(cause, secrets);
    Write(text);
}

void TUpdateLog::NothingSent(const std::string& key, const std::string& address) {
    Write("update " + key + " address=" + address + " nothing sent, no address known; updated");
}

void TUpdateLog::AddressChanged(const std::string& from, const std::string& to) {
    Write("address changed from " + Quoted(from, {}) + " to " + Quoted(to, {}));
}

void TUpdateLog::NoAddress(const std::string& method, const std::string& why) {
    Write("no address method=" + method + " why=" + Quoted(why, {}));
}

void TUpdateLog::SettingsWriteFailed(const std::string& error) { Write("settings not written: " + Quoted(error, {})); }

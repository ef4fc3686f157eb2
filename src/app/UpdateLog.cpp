#include "app/UpdateLog.h"

#include "core/Ascii.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/Win.h"
#include "platform/ui/Clock.h"

#include <cstdio>

namespace {

std::string Blotted(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // In any letter case: a reply is upper-cased.
        for (size_t at = ascii::FindSameText(text, secret); at != std::string::npos;
             at = ascii::FindSameText(text, secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// A value on one line, in double quotes, with every secret blotted out; a text from outside is
// cut after 200 bytes, one of ours (which names a path, that must stay whole) is not.
std::string Quoted(std::string text, const std::vector<std::string>& secrets, size_t limit = 200) {
    text = Blotted(std::move(text), secrets);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"') c = c == '"' ? '\'' : ' ';
    if (text.size() > limit) text = text.substr(0, limit) + "...";
    return "\"" + text + "\"";
}

std::uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

std::wstring TUpdateLog::FileName() { return ProgramFolder() + L"ORBU.log"; }

std::string IsoLocalTime(double stamp) {
    SYSTEMTIME t;
    if (!DecodeTimeStamp(stamp, t)) return {};
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

TUpdateLog::~TUpdateLog() { Flush(); }

bool TUpdateLog::Write(const std::string& text) {
    if (Enabled && !Enabled()) return false;
    std::string line = IsoLocalTime(Now()) + " " + text + "\r\n";
    if (FBatchDepth == 0) return Append(line);
    if (FPending.empty()) FPendingSince = std::chrono::steady_clock::now();
    FPending.push_back(std::move(line));
    // A long batch (hosts that time out one after the other) still shows its lines soon.
    if (std::chrono::steady_clock::now() - FPendingSince >= std::chrono::seconds(1)) Flush();
    return true;
}

bool TUpdateLog::Flush() noexcept {
    if (FPending.empty()) return true;
    std::vector<std::string> lines;
    lines.swap(FPending);
    bool ok = true;
    try {
        // One write for all, unless the file reaches its limit on the way: then the lines that
        // fit go first, the file is rotated, and the rest begin the new one.
        const std::wstring path = FileName();
        std::uint64_t size = FileSize(path);
        std::string chunk;
        for (const std::string& line : lines) {
            if (size + chunk.size() + line.size() > kRotateBytes) {
                if (!chunk.empty()) {
                    ok = Append(chunk) && ok;
                    chunk.clear();
                }
                size = FileSize(path);
            }
            if (size + line.size() > kRotateBytes) {
                if (!Append(line)) ok = false;
                size = FileSize(path);
                continue;
            }
            chunk += line;
        }
        if (!chunk.empty()) ok = Append(chunk) && ok;
    } catch (...) {
        ok = false;   // out of memory: the lines are dropped, as a line that cannot be written
    }
    return ok;
}

// Appends whole lines, rotating first when they would take the file beyond its limit.
bool TUpdateLog::Append(const std::string& lines) {
    const std::wstring path = FileName();
    if (FileSize(path) + lines.size() > kRotateBytes) {
        // A log that cannot be rotated stops growing rather than fill the disk.
        if (!MoveFileExW(LongPathForm(path).c_str(), LongPathForm(path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING))
            return false;
    }
    // Shared every way, so a viewer or another ORBU never blocks it, and never waits for one.
    HANDLE file = CreateFileW(LongPathForm(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
                    written == lines.size();
    CloseHandle(file);
    return ok;
}

void TUpdateLog::Exchange(const std::string& key, const std::string& address, const std::string& code,
                          const std::string& message, bool updated, const std::string& cause,
                          const std::vector<std::string>& secrets) {
    std::string text = "update " + key + " address=" + address + " reply=" + Quoted(code, secrets) +
                       " message=" + Quoted(message, secrets) + (updated ? " updated" : " not updated");
    if (!cause.empty()) text += " cause=" + Quoted(AnsiForFile(Blotted(cause, secrets)), secrets);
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

void TUpdateLog::SettingsWriteFailed(const std::string& error) {
    Write("settings not written: " + Quoted(AnsiForFile(error), {}, std::string::npos));
}
void TUpdateLog::SettingsUnreadable(const std::string& error) {
    Write("settings not read: " + Quoted(AnsiForFile(error), {}, std::string::npos));
}
void TUpdateLog::RunValueFailed(const std::string& error, const std::string& cause) {
    Write("start with windows not changed: " + Quoted(AnsiForFile(error), {}) + " cause=" + Quoted(AnsiForFile(cause), {}));
}

void TUpdateLog::SettingsReadLate() { Write("settings read: the file could be read at last"); }

void TUpdateLog::SettingsKept(const std::string& path) {
    Write("settings kept in memory: " + Quoted(AnsiForFile(path), {}, std::string::npos) + " cannot be written");
}

void TUpdateLog::SettingsWritten() { Write("settings written: the changes kept in memory have landed"); }

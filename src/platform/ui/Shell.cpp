/*
 * Sends notification icon requests and file opening to an installed handler, or to the real shell
 * call when there is none. Each setter swaps in its new handler and returns the old one, so a
 * caller can restore it.
 */
#include "platform/ui/Shell.h"

#include <utility>

namespace {
TShellNotifyIconHandler& Handler() {
    static TShellNotifyIconHandler handler;
    return handler;
}
TShellOpenHandler& OpenHandler() {
    static TShellOpenHandler handler;
    return handler;
}
}  // namespace

BOOL ShellNotifyIcon(DWORD message, PNOTIFYICONDATAA data) {
    if (const auto& handler = Handler()) return handler(message, data);
    return Shell_NotifyIconA(message, data);
}

TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

bool ShellOpen(const std::wstring& path) {
    if (const auto& handler = OpenHandler()) return handler(path);
    auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32; a result of 2, file not found, gives
    // false.
    return result > 32;
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
    return std::exchange(OpenHandler(), std::move(handler));
}

#include "platform/ui/Shell.h"

#include <utility>

namespace {
TShellNotifyIconHandler& Handler() {
    static TShellNotifyIconHandler handler;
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

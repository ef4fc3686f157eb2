#pragma once
// Every Shell_NotifyIconA call of the program goes through here, so that tests can record the
// requests without a real notification area.
#include "platform/Win.h"

#include <shellapi.h>

#include <functional>

using TShellNotifyIconHandler = std::function<BOOL(DWORD message, PNOTIFYICONDATAA data)>;

// Passes the request to the handler, or to the real Shell_NotifyIconA when none is set.
BOOL ShellNotifyIcon(DWORD message, PNOTIFYICONDATAA data);
// Replaces the real call (an empty handler puts it back); returns the previous handler.
TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler);

#pragma once
// Every Shell_NotifyIconA and ShellExecuteW call of the program goes through here, so that tests
// can record the requests without a real notification area or a program started.
#include "platform/Win.h"

#include <shellapi.h>

#include <functional>
#include <string>

using TShellNotifyIconHandler = std::function<BOOL(DWORD message, PNOTIFYICONDATAA data)>;

// Passes the request to the handler, or to the real Shell_NotifyIconA when none is set.
BOOL ShellNotifyIcon(DWORD message, PNOTIFYICONDATAA data);
// Replaces the real call (an empty handler puts it back); returns the previous handler.
TShellNotifyIconHandler SetShellNotifyIconHandler(TShellNotifyIconHandler handler);

using TShellOpenHandler = std::function<bool(const std::wstring& path)>;
// Opens a file with the shell's default program for it; false when the shell could not.
bool ShellOpen(const std::wstring& path);
// Replaces the real ShellExecuteW (an empty handler puts it back); returns the previous handler.
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);

#pragma once
// Every modal message box of the program goes through here, so that tests can answer them from
// a script instead of blocking on a real box. Text and caption are UTF-8 (an exception's message,
// which can name a path in any folder); the box shows them through the wide API, whole.
#include "platform/Win.h"

#include <functional>
#include <string>

using TMessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT flags)>;

// Shows a modal box owned by the active window of this thread; returns the button pressed.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);
// Replaces the real box (an empty handler puts it back); returns the previous handler.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

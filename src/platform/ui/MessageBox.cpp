/*
 * Shows a modal message box, or takes the answer from the installed handler instead.
 */
#include "platform/ui/MessageBox.h"

#include "platform/WideText.h"
#include "platform/ui/ModalLoop.h"

#include <utility>

namespace {
TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
}
}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    HWND owner = GetActiveWindow();
    // Held across the handler's call too, so TModalLoop::Open() is true under a scripted answer
    // just as under the real box.
    TModalLoop loop;
    if (Handler()) return Handler()(owner, text, caption, flags);
    return MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), flags | MB_TASKMODAL);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

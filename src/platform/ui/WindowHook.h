#pragma once
// Replaces a window's procedure for the life of the object (subclassing). Every message goes to
// the procedure that was installed before, and only then to the reaction, which sees that
// procedure's answer in Result and may change it. So hooks installed one after the other see a
// message in the order of their installing, after the window itself.
//
// On destruction the previous procedure is put back only while the hook is still the window's
// procedure. When someone hooked the window after us, their procedure calls ours: then the
// hook's slot stays and passes every message straight on, until the window is destroyed, so the
// chain stays whole. A window that is already gone is left alone.
#include "platform/Win.h"

#include "platform/ui/ObjectInstance.h"

#include <memory>

class TWindowHook {
public:
    TWindowHook(HWND window, TWndMethod reaction);
    ~TWindowHook();
    TWindowHook(const TWindowHook&) = delete;
    TWindowHook& operator=(const TWindowHook&) = delete;

    HWND Window() const;
    // The procedure this hook installed, and the one it calls first.
    WNDPROC Procedure() const;
    WNDPROC Previous() const;

private:
    struct TState;
    static void Forward(const std::shared_ptr<TState>& state, TMessage& message);
    std::shared_ptr<TState> FState;
};

#include "platform/ui/WindowHook.h"

#include <utility>

// Shared between the hook and its slot, so that a slot left passing messages on outlives the hook.
struct TWindowHook::TState {
    HWND window = nullptr;
    WNDPROC previous = nullptr;
    WNDPROC procedure = nullptr;
    TWndMethod reaction;   // empty once the hook is gone: the slot only passes messages on
    bool windowGone = false;
};

TWindowHook::TWindowHook(HWND window, TWndMethod reaction) : FState(std::make_shared<TState>()) {
    FState->window = window;
    FState->reaction = std::move(reaction);
    FState->previous = reinterpret_cast<WNDPROC>(GetWindowLongA(window, GWL_WNDPROC));
    std::shared_ptr<TState> state = FState;
    FState->procedure = MakeObjectInstance([state](TMessage& message) { Forward(state, message); });
    SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG>(FState->procedure));
}

TWindowHook::~TWindowHook() {
    TState& s = *FState;
    s.reaction = nullptr;
    if (s.windowGone || !IsWindow(s.window)) {
        FreeObjectInstance(s.procedure);
        return;
    }
    if (reinterpret_cast<WNDPROC>(GetWindowLongA(s.window, GWL_WNDPROC)) == s.procedure) {
        SetWindowLongA(s.window, GWL_WNDPROC, reinterpret_cast<LONG>(s.previous));
        FreeObjectInstance(s.procedure);
    }
    // Otherwise a later hook calls ours: the slot keeps passing messages on and frees itself when
    // the window goes.
}

HWND TWindowHook::Window() const { return FState->window; }
WNDPROC TWindowHook::Procedure() const { return FState->procedure; }
WNDPROC TWindowHook::Previous() const { return FState->previous; }

void TWindowHook::Forward(const std::shared_ptr<TState>& state, TMessage& message) {
    TState& s = *state;
    message.Result = CallWindowProcA(s.previous, s.window, message.Msg, message.WParam, message.LParam);
    if (message.Msg == WM_NCDESTROY) {
        s.windowGone = true;
        // A slot left behind by its hook ends with its window (the running call holds a copy).
        if (!s.reaction) {
            FreeObjectInstance(s.procedure);
            return;
        }
    }
    // A copy, so that a reaction that ends its own hook does not destroy itself while running.
    if (TWndMethod reaction = s.reaction) reaction(message);
}

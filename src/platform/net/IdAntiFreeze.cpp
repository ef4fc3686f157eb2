#include "platform/net/IdAntiFreeze.h"

#include "platform/Win.h"

namespace {
TIdAntiFreeze* GInstance = nullptr;
}

TIdAntiFreeze::TIdAntiFreeze() : FThreadId(GetCurrentThreadId()) { GInstance = this; }

TIdAntiFreeze::~TIdAntiFreeze() {
    if (GInstance == this) GInstance = nullptr;
}

TIdAntiFreeze* TIdAntiFreeze::Instance() { return GInstance; }

bool TIdAntiFreeze::AppliesHere() {
    // Only the thread that owns the windows may pump their messages.
    return GInstance && GInstance->Active && GInstance->FThreadId == GetCurrentThreadId();
}

void TIdAntiFreeze::DoProcess() {
    if (ProcessMessagesHook)
        ProcessMessagesHook();
    else
        ProcessPending();
}

void TIdAntiFreeze::ProcessPending() {
    bool all = !GInstance || GInstance->ApplicationHasPriority;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (!all) return;
    }
}

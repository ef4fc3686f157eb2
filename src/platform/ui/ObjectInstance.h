#pragma once
// Turns a method into a window procedure that the window manager can call, without generating
// machine code at run time: a fixed pool of static trampolines, each bound to one slot.
#include "platform/Win.h"

#include <functional>

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWndMethod = std::function<void(TMessage&)>;

// Throws Exception when every slot is taken.
WNDPROC MakeObjectInstance(TWndMethod method);
void FreeObjectInstance(WNDPROC instance);
// Slots in use, for tests of release.
int ObjectInstancesInUse();

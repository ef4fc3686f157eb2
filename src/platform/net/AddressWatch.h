#pragma once
// Tells a window, by a posted message, that the machine's IPv4 addresses have changed. One
// thread of the process waits for changes in the sockets layer's address-list query
// (SIO_ADDRESS_LIST_CHANGE) for the life of the process (it cannot be woken before a change, and
// the process's end ends it).
#include "platform/Win.h"

class TAddressWatch {
public:
    // From now on changes go to this window as message (posted, no parameters).
    static void Start(HWND window, UINT message);
    // No more changes go to this window (when it is still the one that hears them).
    static void Stop(HWND window);
    // What the waiting thread calls at each change: posts the message to the window, if any.
    // Any thread may call it.
    static void Changed();
};

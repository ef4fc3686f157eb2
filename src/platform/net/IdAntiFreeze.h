#pragma once
// The program's one anti-freeze: while it exists, a blocking network call made on the thread
// that created it handles window messages as it waits, so the window stays alive.
#include <functional>

class TIdAntiFreeze {
public:
    TIdAntiFreeze();    // becomes the current instance
    ~TIdAntiFreeze();   // the platform has no anti-freeze afterwards
    TIdAntiFreeze(const TIdAntiFreeze&) = delete;
    TIdAntiFreeze& operator=(const TIdAntiFreeze&) = delete;

    bool Active = true;
    unsigned IdleTimeOut = 250;          // ms: slice of a wait for reply data
    bool OnlyWhenIdle = true;            // handle messages only after a slice that brought no data
    bool ApplicationHasPriority = true;  // handle all pending messages, not just one

    static TIdAntiFreeze* Instance();    // nullptr when none exists
    // True when a blocking call on the calling thread should handle messages while it waits.
    static bool AppliesHere();
    // Handles pending messages now, through ProcessMessagesHook when it is set.
    static void DoProcess();
    // What DoProcess does without a hook.
    static void ProcessPending();
    // Set by the application object to its full message processing. When empty, a
    // PeekMessage/TranslateMessage/DispatchMessage loop runs that posts WM_QUIT again, so the
    // outer message loop still ends.
    static inline std::function<void()> ProcessMessagesHook;

private:
    unsigned long FThreadId;
};

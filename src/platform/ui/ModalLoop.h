#pragma once
// The program's modal loops (a modal form, a message box, a popup menu) each hold a TModalLoop
// while they run. Timers keep firing inside them, and the code that opened one may still hold a
// row or a control: whatever would take such things away waits until no modal loop is open.

class TModalLoop {
public:
    TModalLoop();
    ~TModalLoop();
    TModalLoop(const TModalLoop&) = delete;
    TModalLoop& operator=(const TModalLoop&) = delete;

    // Some modal loop of this program's UI thread is running.
    static bool Open();
};

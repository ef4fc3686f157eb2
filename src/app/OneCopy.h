#pragma once
// One copy per settings file. The first start claims a name made from its settings file's full
// path (compared as Windows compares paths: made full, short names made long, without regard to
// case) in the session's own namespace ("Local\"), and puts its main window beside the name once
// it has one. A later start with the same settings file finds the claim, asks that window to come
// to the front as Show ORBU does, and ends before it reads, writes or sends anything. The request
// is posted, never sent, and the wait for a window that is still being made is bounded, so a
// first copy that hangs cannot keep a second start from ending. A copy in another folder has
// another settings file, another name, and runs on its own.
#include "platform/Win.h"

#include <chrono>
#include <string>

class TOneCopy {
public:
    // Claims the name of the settings file for this process, or finds that another holds it. A
    // claim that cannot be made at all (no memory for the name) counts as first: the program then
    // runs as it would without the rule.
    explicit TOneCopy(const std::wstring& settingsFile);
    ~TOneCopy();
    TOneCopy(const TOneCopy&) = delete;
    TOneCopy& operator=(const TOneCopy&) = delete;

    // Another process runs with this settings file.
    bool Second() const { return FSecond; }
    // For a second start: posts the request to the first copy's window, waiting up to within for
    // the first to have one; false when it has none by then. Returns without waiting on the first.
    bool ShowFirst(std::chrono::milliseconds within = std::chrono::milliseconds(1500)) const;
    // For the first: the window that later starts bring to the front.
    void Publish(HWND window);

    // The name of the claim for a settings file: "Local\ORBU-" and a hash of the path's
    // comparable form (an object name holds at most MAX_PATH characters and no backslash).
    static std::wstring NameFor(const std::wstring& settingsFile);

private:
    struct Shared;
    HANDLE FMapping = nullptr;
    Shared* FShared = nullptr;
    bool FSecond = false;
};

// The message a later start posts to the first copy's main window: show it and bring it to the
// front, as Show ORBU does.
UINT ShowRunningCopyMessage();
// The main window, once it has its handle, puts it beside this process's claim (none in tests
// that make no claim: then nothing happens).
void PublishMainWindow(HWND window);

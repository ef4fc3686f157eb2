#pragma once
// Works the windows of another process from outside, as a user's tools would: finds windows by
// class and caption with deadlines, clicks, sets text, reads and selects list-view rows through
// memory of the other process. Every message goes with SendMessageTimeoutA (or is posted), so a
// hung program fails a test instead of hanging it.
#include "platform/Win.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace orbu::e2e {

using namespace std::chrono_literals;

inline constexpr auto kMessageTimeout = 5s;

// Polls until the condition holds or the deadline passes; true when it held.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds within);

std::string ClassOf(HWND window);
std::string TextOf(HWND window);   // WM_GETTEXT with a time-out; empty when it fails

// Top-level windows of the process, visible or not, of the class (and caption when given).
std::vector<HWND> TopWindows(DWORD processId, const std::string& className,
                             const std::optional<std::string>& caption = std::nullopt);
HWND WaitTopWindow(DWORD processId, const std::string& className, const std::optional<std::string>& caption,
                   std::chrono::milliseconds within);

// The program has gone to the notification area: its application window is minimised and neither
// it nor the main window is shown. Before its first paint the program's windows are not shown
// either, but the application window is not minimised yet; a double click on the icon then does
// nothing, since the first paint still sends the window to the notification area.
bool WaitInTray(DWORD processId, HWND main, std::chrono::milliseconds within);

// Descendants of parent of the class (any class when empty), in the order EnumChildWindows gives
// them (creation order for siblings).
std::vector<HWND> Children(HWND parent, const std::string& className);
// The first descendant of any class whose text is caption; nullptr when none.
HWND ChildByText(HWND parent, const std::string& caption);

std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool SetText(HWND window, const std::string& text);
// Sends BM_CLICK and waits for it to be handled.
bool Click(HWND button);
// Posts BM_CLICK: for a click that opens a modal window, which a sent click would wait for.
bool PostClick(HWND button);

// Memory in another process, released on destruction.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, std::size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    void* Address() const { return FAddress; }
    bool Write(const void* data, std::size_t size, std::size_t offset = 0);
    bool Read(void* data, std::size_t size, std::size_t offset = 0) const;

private:
    HANDLE FProcess;
    void* FAddress = nullptr;
};

// A SysListView32 of another process.
class RemoteListView {
public:
    RemoteListView(HANDLE process, HWND listView) : FProcess(process), FList(listView) {}
    int Count() const;   // -1 when the window does not answer
    std::string Text(int row, int column) const;
    std::vector<std::vector<std::string>> Rows(int columns) const;
    int Find(const std::string& caption) const;   // row index, -1 when none
    bool Select(int row);                         // makes it the one selected and focused row
    int Selected() const;                         // first selected row, -1 when none

private:
    HANDLE FProcess;
    HWND FList;
};

// Real input, as the keyboard and mouse give it (SendInput): it goes to the foreground window.
// A chord's keys go down in order and up in reverse order: {VK_SHIFT, VK_TAB} is Shift+Tab.
bool PressKeys(std::initializer_list<WORD> chord);
// A right click at a point of a window's client area, as the window's mouse messages. (Real mouse
// input does not serve: under Wine on Xvfb the pointer stays where the X server has it.)
bool PostRightClick(HWND window, POINT client);
// The window that has the keyboard focus in the thread of window; nullptr when none.
HWND FocusOf(HWND window);
// The name that the accessibility layer gives the window's client (oleacc: AccessibleObjectFromWindow,
// get_accName); nullopt when the layer gives none.
std::optional<std::string> AccessibleName(HWND window);
// A row's rectangle in the list's client coordinates, from a list view of another process.
std::optional<RECT> RowRect(HANDLE process, HWND listView, int row);
// The visible popup menus of a process.
std::vector<HWND> OpenMenus(DWORD processId);

// Texts of every tool of every tooltip window on the desktop, read through the memory of the
// process that owns each (the notification area's icon tips live in the shell's process).
std::vector<std::string> AllToolTips();

}  // namespace orbu::e2e

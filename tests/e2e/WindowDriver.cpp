/*
 * Finds, reads and operates the windows of another process through window messages. Searches
 * enumerate windows by process, class and caption, and PollUntil repeats such looks until they
 * succeed or time runs out. Messages that need an answer are sent with a time limit, so a hung
 * program yields a failure value instead of blocking the caller. Windows does not carry structures
 * across processes for list view and tooltip messages, so those go through a RemoteBuffer: write
 * the request there, send its address, read the answer back. Both processes must therefore agree
 * on structure layout and pointer size.
 */
#include "WindowDriver.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <thread>

namespace orbu::e2e {

namespace {

constexpr UINT kTimeoutMs = static_cast<UINT>(std::chrono::milliseconds(kMessageTimeout).count());

// Carries the criteria through the LPARAM of EnumWindows. The pointers refer to the caller's
// strings, which is enough because the enumeration ends before TopWindows returns.
struct TopSearch {
    DWORD processId;
    const std::string* className;
    const std::optional<std::string>* caption;
    std::vector<HWND> found;
};

// Returning TRUE keeps the enumeration going after a match as well as a mismatch. The process is
// tested first, and the caption last because TextOf has to send messages to the window.
BOOL CALLBACK CollectTop(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<TopSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->processId || ClassOf(window) != *s->className) return TRUE;
    if (s->caption->has_value() && TextOf(window) != **s->caption) return TRUE;
    s->found.push_back(window);
    return TRUE;
}

struct ChildSearch {
    const std::string* className;
    std::vector<HWND> found;
};

// An empty class name accepts every child, which ChildByText relies on.
BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<ChildSearch*>(param);
    if (s->className->empty() || ClassOf(window) == *s->className) s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectToolTips(HWND window, LPARAM param) {
    if (ClassOf(window) == TOOLTIPS_CLASSA) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a zero limit. The
// limit is not checked during a call, so a slow condition can overrun it.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);   // the interval between looks, not a wait for a result
    }
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    const int n = GetClassNameA(window, name, sizeof name);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

// Empty text and a window that does not answer both give an empty string. The local buffer works
// here because Windows itself carries WM_GETTEXT across processes.
std::string TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length))
        return {};
    // One extra byte holds the terminator, which the size passed with WM_GETTEXT includes but the
    // returned count does not.
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &copied))
        return {};
    // The text may change between the two messages, so the smaller of the two lengths is kept.
    text.resize(std::min<std::size_t>(copied, length));
    return text;
}

// Without a caption any window of the class matches; an empty caption matches only windows whose
// text reads as empty.
std::vector<HWND> TopWindows(DWORD processId, const std::string& className,
                             const std::optional<std::string>& caption) {
    TopSearch s{processId, &className, &caption, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitTopWindow(DWORD processId, const std::string& className, const std::optional<std::string>& caption,
                   std::chrono::milliseconds within) {
    HWND found = nullptr;
    PollUntil([&] {
        const auto all = TopWindows(processId, className, caption);
        if (!all.empty()) found = all.front();
        return found != nullptr;
    }, within);
    return found;
}

// Being in the tray means that the sole TApplication window is minimised and hidden at once, and
// the main window is hidden too. A plain minimise, with the former still visible, does not count.
bool WaitInTray(DWORD processId, HWND main, std::chrono::milliseconds within) {
    return PollUntil([&] {
        const auto apps = TopWindows(processId, "TApplication");
        return apps.size() == 1 && IsIconic(apps.front()) && !IsWindowVisible(apps.front()) && !IsWindowVisible(main);
    }, within);
}

// EnumChildWindows also descends into nested children, so controls inside panels or group boxes
// are found.
std::vector<HWND> Children(HWND parent, const std::string& className) {
    ChildSearch s{&className, {}};
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The comparison is exact and includes the accelerator mark, as in "&Update Selected Host(s) Now".
// The first match wins.
HWND ChildByText(HWND parent, const std::string& caption) {
    for (HWND w : Children(parent, {}))
        if (TextOf(w) == caption) return w;
    return nullptr;
}

// An empty result means the message was not answered in time or could not be sent, which keeps it
// apart from an answer of 0.
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeoutMs, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

bool SetText(HWND window, const std::string& text) {
    const auto r = Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return r.has_value() && *r == TRUE;
}

// Waits until the button's handler has returned, so its effects are in place afterwards. PostClick
// only queues the click, which suits handlers that run for long or open a modal dialog.
bool Click(HWND button) { return button && Send(button, BM_CLICK, 0, 0).has_value(); }

bool PostClick(HWND button) { return button && PostMessageA(button, BM_CLICK, 0, 0); }

// The process handle is borrowed and must outlive the buffer, whose destructor uses it. If the
// allocation fails, the address stays null and Write and Read return false.
RemoteBuffer::RemoteBuffer(HANDLE process, std::size_t size) : FProcess(process) {
    FAddress = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer() {
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    if (FAddress) VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
}

// The offset counts from the start of the buffer; offset plus size must stay within the size given
// to the constructor.
bool RemoteBuffer::Write(const void* data, std::size_t size, std::size_t offset) {
    SIZE_T done = 0;
    return FAddress && WriteProcessMemory(FProcess, static_cast<char*>(FAddress) + offset, data, size, &done) &&
           done == size;
}

bool RemoteBuffer::Read(void* data, std::size_t size, std::size_t offset) const {
    SIZE_T done = 0;
    return FAddress && ReadProcessMemory(FProcess, static_cast<char*>(FAddress) + offset, data, size, &done) &&
           done == size;
}

// The -1 for an unanswered message makes the loops in Rows and Find run zero times.
int RemoteListView::Count() const {
    const auto r = Send(FList, LVM_GETITEMCOUNT, 0, 0);
    return r ? static_cast<int>(*r) : -1;
}

// The remote buffer holds the LVITEMA followed by 1024 bytes for the text. A failure on the way
// gives an empty string, just like an empty cell.
std::string RemoteListView::Text(int row, int column) const {
    constexpr std::size_t kTextSize = 1024;
    RemoteBuffer remote(FProcess, sizeof(LVITEMA) + kTextSize);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    // This address is valid only in the other process; here it is computed but never dereferenced.
    item.pszText = reinterpret_cast<char*>(static_cast<char*>(remote.Address()) + sizeof(LVITEMA));
    item.cchTextMax = static_cast<int>(kTextSize);
    const char none = '\0';
    if (!remote.Write(&item, sizeof item) || !remote.Write(&none, 1, sizeof item)) return {};
    const auto length = Send(FList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(remote.Address()));
    if (!length) return {};
    std::string text(kTextSize, '\0');
    if (!remote.Read(text.data(), kTextSize, sizeof item)) return {};
    // Cuts the text at the terminator the control wrote, dropping the unused rest of the 1024
    // bytes.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<std::vector<std::string>> RemoteListView::Rows(int columns) const {
    std::vector<std::vector<std::string>> rows;
    const int n = Count();
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) row.push_back(Text(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

int RemoteListView::Find(const std::string& caption) const {
    const int n = Count();
    for (int r = 0; r < n; ++r)
        if (Text(r, 0) == caption) return r;
    return -1;
}

// The state mask limits the change to the selection and focus bits. In a list that allows several
// selected rows, those already selected stay so.
bool RemoteListView::Select(int row) {
    RemoteBuffer remote(FProcess, sizeof(LVITEMA));
    LVITEMA item{};
    item.mask = LVIF_STATE;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (!remote.Write(&item, sizeof item)) return false;
    const auto r = Send(FList, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address()));
    return r.has_value() && *r == TRUE;
}

int RemoteListView::Selected() const {
    // Starting from -1 includes row 0 in the search, so the first selected row is returned, or -1
    // when there is none.
    const auto r = Send(FList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return r ? static_cast<int>(*r) : -1;
}

// Covers the tooltip windows of all processes, each opened through its own process id. Windows
// whose process cannot be opened are passed over.
std::vector<std::string> AllToolTips() {
    std::vector<HWND> windows;
    EnumWindows(CollectToolTips, reinterpret_cast<LPARAM>(&windows));
    std::vector<std::string> tips;
    for (HWND tip : windows) {
        DWORD pid = 0;
        GetWindowThreadProcessId(tip, &pid);
        const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (!process) continue;
        const auto count = Send(tip, TTM_GETTOOLCOUNT, 0, 0);
        // An unanswered count ends the loop before it starts. The buffer lives inside the loop, so
        // it is released on every path before the process handle is closed.
        for (LRESULT i = 0; count && i < *count; ++i) {
            constexpr std::size_t kTextSize = 1024;
            RemoteBuffer remote(process, sizeof(TTTOOLINFOA) + kTextSize);
            TTTOOLINFOA info{};
            // The control uses this size to recognise the version of the structure, so it must be
            // set before the structure is copied over.
            info.cbSize = sizeof info;
            info.lpszText = static_cast<char*>(remote.Address()) + sizeof info;
            const char none = '\0';
            if (!remote.Write(&info, sizeof info) || !remote.Write(&none, 1, sizeof info)) continue;
            const auto ok = Send(tip, TTM_ENUMTOOLSA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.Address()));
            if (!ok || !*ok) continue;
            std::string text(kTextSize, '\0');
            if (!remote.Read(text.data(), kTextSize, sizeof info)) continue;
            text.resize(std::strlen(text.c_str()));
            tips.push_back(text);
        }
        CloseHandle(process);
    }
    return tips;
}

// Keys go down in the given order and up in reverse: Ctrl and S become Ctrl down, S down, S up,
// Ctrl up. Sending all four in one SendInput call keeps other input from slipping in between. They
// reach whichever window has the keyboard focus.
bool PressKeys(std::initializer_list<WORD> chord) {
    std::vector<INPUT> inputs;
    for (WORD key : chord) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The point is in client coordinates, x in the low word and y in the high word: (10, 20) becomes
// 0x0014000A. Posting avoids waiting on a context menu, which may not return until it is closed.
bool PostRightClick(HWND window, POINT client) {
    const LPARAM at = MAKELPARAM(client.x, client.y);
    return PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, at) && PostMessageA(window, WM_RBUTTONUP, 0, at);
}

// GetFocus only knows the calling thread's queue, so the focus is asked of the thread that owns
// the window. The result may be any window of that thread, or null when none has the focus.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (!thread || !GetGUIThreadInfo(thread, &info)) return nullptr;
    return info.hwndFocus;
}

std::optional<std::string> AccessibleName(HWND window) {
    // One apartment for the whole run; a second call on the thread only counts up.
    static const HRESULT com = CoInitialize(nullptr);
    (void)com;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible))) ||
        !accessible)
        return std::nullopt;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    // Asks for the name of the object itself, not of one of its child elements.
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT got = accessible->get_accName(self, &name);
    accessible->Release();
    // Compared with S_OK because S_FALSE, which means there is no name, would pass a test for
    // success.
    if (got != S_OK || !name) {
        if (name) SysFreeString(name);
        return std::nullopt;
    }
    const int wide = static_cast<int>(SysStringLen(name));
    // Allows two bytes per wide character for double-byte code pages, plus one: 5 characters get
    // 11 bytes. The explicit input length means no terminator is converted, so the returned count
    // is the exact text size.
    std::string text(static_cast<size_t>(wide) * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, name, wide, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    SysFreeString(name);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

std::optional<RECT> RowRect(HANDLE process, HWND listView, int row) {
    RemoteBuffer buffer(process, sizeof(RECT));
    RECT rc{};
    // On the way in, left selects which rectangle is wanted; the control then overwrites the whole
    // structure with the row's bounds in the list's client coordinates.
    rc.left = LVIR_BOUNDS;
    if (!buffer.Write(&rc, sizeof rc)) return std::nullopt;
    const auto got = Send(listView, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer.Address()));
    if (!got || !*got || !buffer.Read(&rc, sizeof rc)) return std::nullopt;
    return rc;
}

// "#32768" is the system's window class for menus. An open submenu has a window of its own, so one
// menu chain can give several entries.
std::vector<HWND> OpenMenus(DWORD processId) {
    std::vector<HWND> open;
    for (HWND menu : TopWindows(processId, "#32768"))
        if (IsWindowVisible(menu)) open.push_back(menu);
    return open;
}

}  // namespace orbu::e2e

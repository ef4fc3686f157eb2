// orbu-poke: sends ORBU.exe the window messages that a user's clicks would, for the screenshot
// script (xdotool may not be installed). Prints window rectangles as "x y width height".
//   orbu-poke show                  tray double click; waits for the main window and prints it
//   orbu-poke rect CLASS            waits for a visible top-level window of CLASS and prints it
//   orbu-poke click CLASS CAPTION   posts a click to the child of CLASS with that caption
//   orbu-poke close CLASS           posts WM_CLOSE to the top-level window of CLASS
//   orbu-poke menu                  tray right click; waits for the tray menu and prints it
//   orbu-poke key VK                posts a key press (a number) to the main window
//   orbu-poke list                  prints every visible top-level window: class, rect, text
//   orbu-poke dblclick-row CLASS    posts a double click on the first row of the list in CLASS
#include "platform/Win.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr UINT kTrayCallback = 32000;

HWND WaitWindow(const char* className, bool visible) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND w = FindWindowA(className, nullptr);
        if (w && (!visible || IsWindowVisible(w))) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

struct Search { const char* caption; HWND found; };

BOOL CALLBACK ByCaption(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    char text[256] = {};
    DWORD_PTR n = 0;
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &n);
    if (std::strcmp(text, s->caption) == 0) { s->found = w; return FALSE; }
    return TRUE;
}

int PrintRect(HWND w) {
    RECT r{};
    if (!w || !GetWindowRect(w, &r)) return 1;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
}

BOOL CALLBACK ListOne(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    char cls[128] = {}, text[256] = {};
    GetClassNameA(w, cls, sizeof cls);
    DWORD_PTR n = 0;
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &n);
    RECT r{};
    GetWindowRect(w, &r);
    std::printf("%s|%ld %ld %ld %ld|%s\n", cls, r.left, r.top, r.right - r.left, r.bottom - r.top, text);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "show") {
        HWND main = WaitWindow("TfrmORBU", false);
        if (!main) return 1;
        DWORD_PTR r = 0;
        SendMessageTimeoutA(main, kTrayCallback, 0, WM_LBUTTONDBLCLK, SMTO_ABORTIFHUNG, 5000, &r);
        return PrintRect(WaitWindow("TfrmORBU", true));
    }
    if (command == "rect" && argc == 3) return PrintRect(WaitWindow(argv[2], true));
    if (command == "click" && argc == 4) {
        HWND top = WaitWindow(argv[2], false);
        if (!top) return 1;
        Search s{argv[3], nullptr};
        EnumChildWindows(top, ByCaption, reinterpret_cast<LPARAM>(&s));
        return s.found && PostMessageA(s.found, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (command == "close" && argc == 3) {
        HWND top = WaitWindow(argv[2], false);
        return top && PostMessageA(top, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (command == "dblclick-row" && argc == 3) {
        HWND top = WaitWindow(argv[2], false);
        HWND list = top ? FindWindowExA(top, nullptr, "SysListView32", nullptr) : nullptr;
        HWND header = list ? FindWindowExA(list, nullptr, "SysHeader32", nullptr) : nullptr;
        RECT hr{};
        if (!header || !GetWindowRect(header, &hr)) return 1;
        // Just below the header: the first row.
        LPARAM at = MAKELPARAM(20, (hr.bottom - hr.top) + 4);
        return PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at) && PostMessageA(list, WM_LBUTTONUP, 0, at) ? 0 : 1;
    }
    if (command == "menu") {
        HWND main = WaitWindow("TfrmORBU", false);
        if (!main || !PostMessageA(main, kTrayCallback, 0, WM_RBUTTONDOWN)) return 1;
        return PrintRect(WaitWindow("#32768", true));
    }
    if (command == "key" && argc == 3) {
        HWND main = WaitWindow("TfrmORBU", false);
        return main && PostMessageA(main, WM_KEYDOWN, std::strtoul(argv[2], nullptr, 0), 0) ? 0 : 1;
    }
    if (command == "list") {
        EnumWindows(ListOne, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: orbu-poke show | rect CLASS | click CLASS CAPTION | close CLASS | menu | key VK | list | dblclick-row CLASS\n");
    return 2;
}

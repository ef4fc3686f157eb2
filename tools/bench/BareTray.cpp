// bare-tray: a window and a notification icon, nothing else. The benchmark starts, idles and
// ends it exactly as it does ORBU.exe, so that what Wine itself charges for a tray program is
// measured beside the program.
#include "platform/Win.h"

#include <shellapi.h>
#ifdef BARE_TRAY_COMMON_CONTROLS
#include "platform/ui/CommonControls.h"
#endif

namespace {

constexpr UINT kCallback = WM_APP + 1;
NOTIFYICONDATAA gIcon{};

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        Shell_NotifyIconA(NIM_DELETE, &gIcon);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "TBareTray";
    if (!RegisterClassExA(&wc)) return 1;
    HWND wnd = CreateWindowExA(0, "TBareTray", "Bare tray", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 462,
                               220, nullptr, nullptr, instance, nullptr);
    if (!wnd) return 1;
#ifdef BARE_TRAY_COMMON_CONTROLS
    // After the process's first window, as the program loads them for its list view.
    if (!LoadCommonControls()) return 1;
#endif

    gIcon.cbSize = sizeof gIcon;
    gIcon.hWnd = wnd;
    gIcon.uID = 0;
    gIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    gIcon.uCallbackMessage = kCallback;
    gIcon.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    lstrcpynA(gIcon.szTip, "Bare tray", sizeof gIcon.szTip);
    Shell_NotifyIconA(NIM_ADD, &gIcon);

    ShowWindow(wnd, show);
    UpdateWindow(wnd);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}

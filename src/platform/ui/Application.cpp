#include "platform/ui/Application.h"

#include "core/Exception.h"
#include "platform/SystemError.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

TApplication* Application = nullptr;

namespace {
const char kAppClass[] = "TApplication";
constexpr int kMainIcon = 1;
}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
    Application = this;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), kAppClass, &wc)) {
        wc = WNDCLASSEXA{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &TApplication::AppWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kAppClass;
        // The taskbar button's icon, from the class rather than a WM_SETICON on the window, which
        // costs half a millisecond of the start under Wine.
        wc.hIcon = ClassIcon(kMainIcon, 32);
        RegisterClassExA(&wc);
    }
    FIcon.LoadFromResource(kMainIcon, 32);
    // A window without size: it exists only for the taskbar button and as owner of the forms.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    FHandle = CreateWindowExA(0, kAppClass, "", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              x, y, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!FHandle) {
        ErrorCause cause = LastSystemCause();
        throw Exception("Cannot create the application window", cause);
    }
    // Now that the process has a window, before any form's controls.
    LoadCommonControls();
}

TApplication::~TApplication() {
    DestroyComponents();
    if (FHandle) {
        // It shows nothing but the taskbar button, which goes with it, so it is taken down without
        // being hidden first: Wine charges that hide as for any shown window (2 s without a window
        // manager), which made Exit 2 s longer than that of a program with one window.
        SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
        DestroyWindow(FHandle);
    }
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::SetTitle(const std::string& title) {
    FTitle = title;
    SetWindowTextA(FHandle, title.c_str());
}

void TApplication::Run(const std::function<void()>& afterShown) {
    // Quit already (during the main form's creation): nothing to show before the end.
    if (FMainForm && !FTerminated) {
        // The window first: the taskbar button's window after it, leaving it the activation.
        FMainForm->Show();
        ShowWindow(FHandle, SW_SHOWNA);
        if (afterShown) afterShown();
    }
    while (!FTerminated && HandleMessage()) {
    }
}

void TApplication::ProcessMessage(MSG& msg) {
    // Keyboard navigation (Tab, Esc, Alt+letter) on whichever form holds the message.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && dynamic_cast<TForm*>(TWinControl::FromHandle(root)) && IsDialogMessageA(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

bool TApplication::HandleMessage() {
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        // WM_QUIT, or a loop that can no longer read messages: either way the program ends.
        FTerminated = true;
        return false;
    }
    ProcessMessage(msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            return;
        }
        ProcessMessage(msg);
    }
}

void TApplication::Terminate() {
    if (!FTerminated) PostQuitMessage(0);
}

void TApplication::Minimize() {
    if (FMinimized) return;
    FMinimized = true;
    ShowWindow(FHandle, SW_MINIMIZE);
    if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_HIDE);
}

void TApplication::Restore() {
    if (!FMinimized) return;
    FMinimized = false;
    ShowWindow(FHandle, SW_RESTORE);
    if (FMainForm) FMainForm->Show();
}

void TApplication::BringToFront() {
    HWND target = GetLastActivePopup(FHandle);
    if (!target || target == FHandle || !IsWindowVisible(target))
        target = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : FHandle;
    SetForegroundWindow(target);
}

void TApplication::HandleException(const std::exception& error) {
    ShowMessageBox(error.what(), FTitle, MB_OK | MB_ICONSTOP);
}

void HandleEscapedException(const std::exception& error) {
    if (Application)
        Application->HandleException(error);
    else
        ShowMessageBox(error.what(), "", MB_OK | MB_ICONSTOP);
}

LRESULT CALLBACK TApplication::AppWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Application && Application->FHandle == wnd) {
        switch (msg) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_RESTORE) {
                Application->Restore();
                return 0;
            }
            if ((wParam & 0xFFF0) == SC_MINIMIZE) {
                Application->Minimize();
                return 0;
            }
            break;
        case WM_CLOSE:
            if (Application->FMainForm) PostMessageA(Application->FMainForm->Handle(), WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

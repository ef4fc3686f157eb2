#include "platform/ui/Form.h"

#include "platform/ui/Application.h"
#include "platform/ui/ModalLoop.h"

#include <algorithm>
#include <vector>

TForm::TForm(TComponent* AOwner, const char* className, TBorderStyle borderStyle)
    : TWinControl(AOwner, nullptr), FClassName(className), FBorderStyle(borderStyle) {}

TForm::~TForm() {
    // A form freed without Free still tears down in order.
    if (!FDestroying) TForm::BeforeDestruction();
}

void TForm::BeforeDestruction() {
    if (FDestroying) return;
    FDestroying = true;
    if (OnDestroy) {
        // An error here is shown and the destruction goes on.
        try {
            OnDestroy(this);
        } catch (const std::exception& e) {
            HandleEscapedException(e);
        }
    }
    DestroyHandle();
    DestroyComponents();
}

void TForm::CreateParams(TCreateParams& params) {
    params.ClassName = FClassName;
    params.OwnClass = true;
    params.IconResource = FIconResource;
    params.WndParent = Application ? Application->Handle() : nullptr;
    params.ExStyle = WS_EX_CONTROLPARENT;
    if (FBorderStyle == TBorderStyle::Sizeable)
        params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    else
        params.Style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    params.ExStyle |= FBorderStyle == TBorderStyle::Single ? WS_EX_DLGMODALFRAME : 0;
}

void TForm::LoadIcon(int resourceId) {
    FIcon.LoadFromResource(resourceId, 32);
    FIconResource = resourceId;
    // A window made after this has the icon from its class (TForm::CreateParams): under Wine each
    // WM_SETICON on a hidden window costs half a millisecond of the start.
    if (!FHandle) return;
    FSmallIcon.LoadFromResource(resourceId, 16);
    SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon.Handle()));
    SendMessageA(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FSmallIcon.Handle()));
}

void TForm::AfterDesign() {
    Handle();
    LoadedComponents();
    if (OnCreate) {
        // An error in the creation handler is shown; the form still exists and is shown.
        try {
            OnCreate(this);
        } catch (const std::exception& e) {
            HandleEscapedException(e);
        }
    }
}

void TForm::SetBounds(int left, int top, int width, int height) {
    const int dpi = FormDpi();
    TWinControl::SetBounds(left, top, std::max(width, ScaleForDpi(MinWidth, dpi)),
                           std::max(height, ScaleForDpi(MinHeight, dpi)));
}

void TForm::SetDesignSize(int width, int height) {
    FDesignWidth = width;
    FDesignHeight = height;
    FDesignClient = false;
    ApplyDesignSize();
}

void TForm::SetDesignClientSize(int width, int height) {
    FDesignWidth = width;
    FDesignHeight = height;
    FDesignClient = true;
    ApplyDesignSize();
}

void TForm::ApplyDesignSize() {
    const int dpi = FormDpi();
    int width = ScaleForDpi(FDesignWidth, dpi), height = ScaleForDpi(FDesignHeight, dpi);
    if (FDesignClient) {
        // The frame as the window really has it: at another DPI than the system's, the frame
        // metrics that Windows (or Wine) draws need not be those that any function reports.
        // Measured on a window of about the right size, so that the client area is not empty.
        HWND wnd = Handle();
        SetBounds(FLeft, FTop, width, height);
        RECT window, client;
        GetWindowRect(wnd, &window);
        GetClientRect(wnd, &client);
        width += (window.right - window.left) - client.right;
        height += (window.bottom - window.top) - client.bottom;
    }
    SetBounds(FLeft, FTop, width, height);
}

void TForm::HandleCreated() {
    // The window was made at the size for the system DPI; the monitor it is on may have another.
    const int before = FormDpi();
    FDpi = WindowDpi(FHandle);
    if (FDpi != before && (FDesignWidth || FDesignHeight)) ApplyDesignSize();
}

void TForm::ChangeDpi(int dpi, const RECT& suggested) {
    const int before = FormDpi();
    FDpi = dpi;
    ScaleTree(before);
    SetWindowPos(FHandle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // A fixed dialog keeps its client area exact rather than the frame's rounding.
    if (FDesignClient) ApplyDesignSize();
    AlignControls();
}

bool TForm::Visible() const { return FHandle && IsWindowVisible(FHandle); }

void TForm::Show() {
    HWND wnd = Handle();
    if (FFirstShow) {
        FFirstShow = false;
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        int left = work.left + ((work.right - work.left) - FWidth) / 2;
        int top = work.top + ((work.bottom - work.top) - FHeight) / 2;
        SetBounds(left, top, FWidth, FHeight);
    }
    ShowWindow(wnd, SW_SHOW);
    RestoreFocus();
}

void TForm::Hide() {
    if (!FHandle) return;
    SaveFocus();
    ShowWindow(FHandle, SW_HIDE);
}

void TForm::Close() {
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (FModal)
        ModalResult = mrCancel;
    else
        Hide();
}

namespace {
struct DisabledWindows {
    HWND except;
    std::vector<HWND> windows;
};

BOOL CALLBACK DisableOne(HWND wnd, LPARAM param) {
    auto* state = reinterpret_cast<DisabledWindows*>(param);
    if (wnd != state->except && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
        EnableWindow(wnd, FALSE);
        state->windows.push_back(wnd);
    }
    return TRUE;
}
}  // namespace

int TForm::ShowModal() {
    HWND previous = GetActiveWindow();
    DisabledWindows disabled{Handle(), {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&disabled));
    TModalLoop loop;
    ModalResult = mrNone;
    FModal = true;
    Show();
    SetActiveWindow(FHandle);
    while (ModalResult == mrNone) {
        if (!Application->HandleMessage() || Application->Terminated()) {
            ModalResult = mrCancel;
            break;
        }
        if (ModalResult == mrNone && !Visible()) ModalResult = mrCancel;
    }
    // Enable the others before hiding, so that activation goes back to them.
    for (HWND wnd : disabled.windows)
        if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
    Hide();
    FModal = false;
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
    return ModalResult;
}

void TForm::SaveFocus() {
    HWND focus = GetFocus();
    if (focus && FHandle && IsChild(FHandle, focus)) FSavedFocus = focus;
}

void TForm::RestoreFocus() {
    if (!FHandle || IsIconic(FHandle)) return;
    HWND target = FSavedFocus && IsWindow(FSavedFocus) ? FSavedFocus : GetNextDlgTabItem(FHandle, nullptr, FALSE);
    if (target) ::SetFocus(target);
}

void TForm::ForEachDescendant(HWND parent, const TMessage& message) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageA(child, message.Msg, message.WParam, message.LParam);
        ForEachDescendant(child, message);
    }
}

TButton* TForm::FindCancelButton(TWinControl* within) {
    for (TWinControl* child : within->Children()) {
        if (auto* button = dynamic_cast<TButton*>(child); button && button->Cancel) return button;
        if (TButton* found = FindCancelButton(child)) return found;
    }
    return nullptr;
}

namespace {
void TellShowing(TWinControl& control) {
    for (TWinControl* child : control.Children()) {
        child->FormShowing();
        TellShowing(*child);
    }
}
}  // namespace

void TForm::WndProc(TMessage& message) {
    if (ReflectToChild(message)) return;
    switch (message.Msg) {
    case WM_SHOWWINDOW:
        if (message.WParam) TellShowing(*this);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(FHandle, &ps);
        if (OnPaint) {
            // The paint must end even when the handler fails.
            try {
                OnPaint(this);
            } catch (...) {
                EndPaint(FHandle, &ps);
                throw;
            }
        }
        EndPaint(FHandle, &ps);
        message.Result = 0;
        return;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, ScaleForDpi(MinWidth, FormDpi()));
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, ScaleForDpi(MinHeight, FormDpi()));
        message.Result = 0;
        return;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(message.LParam);
        // Also shown this way, without a show request (no WM_SHOWWINDOW).
        if ((pos->flags & SWP_SHOWWINDOW) && !IsWindowVisible(FHandle)) TellShowing(*this);
        if (!(pos->flags & SWP_NOSIZE) && !IsIconic(FHandle)) {
            pos->cx = std::max(pos->cx, ScaleForDpi(MinWidth, FormDpi()));
            pos->cy = std::max(pos->cy, ScaleForDpi(MinHeight, FormDpi()));
        }
        break;
    }
    case WM_DPICHANGED:
        ChangeDpi(HIWORD(message.WParam), *reinterpret_cast<const RECT*>(message.LParam));
        message.Result = 0;
        return;
    case WM_WINDOWPOSCHANGED: {
        DefaultHandler(message);
        if (!IsIconic(FHandle)) {
            RECT rc;
            GetWindowRect(FHandle, &rc);
            FLeft = rc.left;
            FTop = rc.top;
            FWidth = rc.right - rc.left;
            FHeight = rc.bottom - rc.top;
        }
        return;
    }
    case WM_SIZE:
        AlignControls();
        break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Only top-level windows hear of these; the controls (the common controls above all)
        // need them to follow the system's colours and settings.
        ForEachDescendant(FHandle, message);
        break;
    case WM_CLOSE:
        Close();
        message.Result = 0;
        return;
    case WM_SYSCOMMAND:
        // The main form minimises the whole program.
        if ((message.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
            Application->Minimize();
            message.Result = 0;
            return;
        }
        break;
    case WM_COMMAND:
        // Esc arrives from the dialog navigation as IDCANCEL without a control.
        if (message.LParam == 0 && LOWORD(message.WParam) == IDCANCEL) {
            if (TButton* cancel = FindCancelButton(this)) cancel->Click();
            message.Result = 0;
            return;
        }
        if (message.LParam == 0 && LOWORD(message.WParam) == IDOK) {
            message.Result = 0;  // no default button: Enter presses nothing
            return;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(message.WParam) == WA_INACTIVE) {
            SaveFocus();
        } else {
            RestoreFocus();
            message.Result = 0;
            return;
        }
        break;
    default:
        break;
    }
    DefaultHandler(message);
}

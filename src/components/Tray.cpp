#include "components/Tray.h"

#include "components/OwnerForm.h"

#include "core/Exception.h"
#include "platform/SystemLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One number per message name, shared by every tray.
UINT TaskbarCreatedMsg = 0;

// Loaded at the first fill, after the window is shown, rather than at every start (its load is
// a millisecond or more of the start under Wine).
TSystemLibrary gVersion(L"version.dll");

// Read on every fill rather than remembered, so the record always matches the shell at hand.
bool ShellIsV5() {
    static const auto sizeOf = gVersion.Function<decltype(&GetFileVersionInfoSizeA)>("GetFileVersionInfoSizeA");
    static const auto infoOf = gVersion.Function<decltype(&GetFileVersionInfoA)>("GetFileVersionInfoA");
    static const auto query = gVersion.Function<decltype(&VerQueryValueA)>("VerQueryValueA");
    if (!sizeOf || !infoOf || !query) return false;
    static const char kShell[] = "SHELL32.DLL";
    DWORD handle = 0;
    DWORD size = sizeOf(kShell, &handle);
    if (size == 0) return false;
    std::vector<char> buffer(size);  // released on every path
    if (!infoOf(kShell, 0, size, buffer.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    char root[] = "\\";
    if (!query(buffer.data(), root, reinterpret_cast<void**>(&info), &length) || !info) return false;
    return HIWORD(info->dwFileVersionMS) >= 5;
}

}  // namespace

TTray::TTray(TComponent* AOwner) : TComponent(AOwner) {
    FOwnerForm = &components::SoleOwnerForm<TTray>(AOwner, "TTray");
    if (FOwnerForm->Designing()) SetDesigning(true);
    TaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
    if (!Designing())
        FHook = std::make_unique<TWindowHook>(FOwnerForm->Handle(), [this](TMessage& message) { TrayWndProc(message); });
}

TTray::~TTray() {
    // In the owner's teardown the window is gone already; the hook then leaves it alone.
    FHook.reset();
    // The record of the last fill still names the window and uID, which is all the shell needs.
    if (!Designing() && !FAddPending) RemoveIcon();
}

void TTray::Loaded() {
    TComponent::Loaded();
    if (Designing()) return;
    if (FIcon.Empty()) SetIcon(FOwnerForm->Icon());
    if (FIcon.Empty() && Application) SetIcon(Application->Icon());
    if (FUpdateDepth > 0)
        FAddPending = true;
    else
        AddIcon();
}

void TTray::SetHint(const std::string& hint) {
    FHint = hint;
    if (!Designing()) ModifyIcon();
}

void TTray::SetHintLine(const std::string& line) {
    FHintLine = line;
    if (!Designing()) ModifyIcon();
}

std::string TTray::TipText() const {
    std::string tip = FHintLine.empty() ? FHint : FHint + "\n" + FHintLine;
    if (tip.size() > sizeof(FIconData.szTip) - 1) tip.resize(sizeof(FIconData.szTip) - 1);
    return tip;
}

void TTray::ShowBalloon(const std::string& title, const std::string& text, DWORD infoFlags) {
    if (Designing()) return;
    if (FAddPending) {
        // Nothing to show it on yet: it follows the icon (a later one would replace it anyway).
        FBalloonPending = Balloon{title, text, infoFlags};
        return;
    }
    FillIconData();
    TNotifyIconData balloon = FIconData;
    balloon.uFlags = NIF_INFO;
    std::memcpy(balloon.szInfo, text.data(), std::min(text.size(), sizeof(balloon.szInfo) - 1));
    std::memcpy(balloon.szInfoTitle, title.data(), std::min(title.size(), sizeof(balloon.szInfoTitle) - 1));
    balloon.uTimeout = 10000;   // the shells that still read it take it in milliseconds
    balloon.dwInfoFlags = infoFlags;
    ShellNotifyIcon(NIM_MODIFY, reinterpret_cast<PNOTIFYICONDATAA>(&balloon));
}

void TTray::SetIcon(const TIcon* icon) {
    FIcon.Assign(icon);
    if (!Designing()) ModifyIcon();
}

void TTray::FillIconData() {
    FIconData.cbSize = ShellIsV5() ? sizeof(TNotifyIconData) : 88;
    FIconData.hWnd = FOwnerForm->Handle();
    FIconData.uID = 0;
    FIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    FIconData.uCallbackMessage = CallbackMessage;
    FIconData.hIcon = FIcon.Handle();
    const std::string tip = TipText();
    std::memset(FIconData.szTip, 0, sizeof(FIconData.szTip));
    std::memcpy(FIconData.szTip, tip.data(), tip.size());
}

// The shell's answers are not looked at: a refused request is not retried, and the icon comes
// back with the next "TaskbarCreated".
void TTray::AddIcon() {
    FillIconData();
    ShellNotifyIcon(NIM_ADD, reinterpret_cast<PNOTIFYICONDATAA>(&FIconData));
    // The version field exists only in the full record; it shares its place with the balloon's
    // time-out, so it goes in a copy and the icon's own record stays as it is.
    if (FIconData.cbSize != sizeof(TNotifyIconData)) return;
    TNotifyIconData version = FIconData;
    version.uTimeout = NOTIFYICON_VERSION;
    ShellNotifyIcon(NIM_SETVERSION, reinterpret_cast<PNOTIFYICONDATAA>(&version));
}

void TTray::BeginUpdate() { ++FUpdateDepth; }

void TTray::EndUpdate() {
    if (FUpdateDepth == 0 || --FUpdateDepth > 0) return;
    if (FAddPending) {
        // The kept changes are in the record the icon is added with.
        FAddPending = false;
        FChangePending = false;
        AddIcon();
        if (const std::optional<Balloon> balloon = std::exchange(FBalloonPending, std::nullopt))
            ShowBalloon(balloon->title, balloon->text, balloon->infoFlags);
        return;
    }
    if (FChangePending) ModifyIcon();
}

void TTray::ModifyIcon() {
    if (FUpdateDepth > 0) {
        FChangePending = true;
        return;
    }
    FChangePending = false;
    FillIconData();
    ShellNotifyIcon(NIM_MODIFY, reinterpret_cast<PNOTIFYICONDATAA>(&FIconData));
}

void TTray::RemoveIcon() { ShellNotifyIcon(NIM_DELETE, reinterpret_cast<PNOTIFYICONDATAA>(&FIconData)); }

void TTray::DoubleClick() {
    if (OnDoubleClick) {
        OnDoubleClick(this);
    } else if (Application) {
        Application->Restore();
        Application->BringToFront();
    }
}

void TTray::RightClick() {
    if (OnRightClick) {
        OnRightClick(this);
    } else if (PopupMenu) {
        // The menu closes on a click elsewhere only when the form is in the foreground, and the
        // posted message lets the shell see the menu end.
        SetForegroundWindow(FOwnerForm->Handle());
        POINT cursor{};
        GetCursorPos(&cursor);
        PopupMenu->Popup(cursor.x, cursor.y, FOwnerForm->Handle());
        PostMessageA(FOwnerForm->Handle(), WM_NULL, 0, 0);
    }
}

// Runs after the form's own procedure, whose answer stays the answer.
void TTray::TrayWndProc(TMessage& message) {
    // Only a plain minimise: with any low bits set the taskbar button stays.
    if (message.Msg == WM_SYSCOMMAND && message.WParam == SC_MINIMIZE && Application) {
        Application->Minimize();
        ShowWindow(Application->Handle(), SW_HIDE);
    }

    if (message.Msg == CallbackMessage) {
        const UINT event = static_cast<UINT>(message.LParam);
        // Set before the reaction: a menu's loop hears the events that follow its own click.
        const UINT before = FLastEvent;
        if (event != WM_MOUSEMOVE) FLastEvent = event;
        switch (event) {
        case WM_LBUTTONDOWN:
            if (OnLeftClick) OnLeftClick(this);
            break;
        case WM_LBUTTONDBLCLK:
            DoubleClick();
            break;
        case WM_RBUTTONDOWN:
            RightClick();
            break;
        case NIN_SELECT:
        case NIN_KEYSELECT:
            if (event == NIN_SELECT && before == WM_LBUTTONUP) break;   // the mouse's click
            DoubleClick();
            break;
        case WM_CONTEXTMENU:
            if (before == WM_RBUTTONUP) break;   // the mouse's right click: its menu came at the press
            RightClick();
            break;
        case NIN_BALLOONUSERCLICK:
            if (OnBalloonClick) OnBalloonClick(this);
            break;
        default:
            break;
        }
    }

    // An icon still held is added at the end of the hold, by then to the new taskbar.
    if (TaskbarCreatedMsg != 0 && message.Msg == TaskbarCreatedMsg && !Designing() && !FAddPending) AddIcon();
}

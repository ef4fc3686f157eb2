#pragma once
// A non-visual component that gives its owner form one icon in the notification area: the icon
// follows Icon and Hint, mouse activity on it becomes events, a minimise of the form hides the
// program's taskbar button, the icon comes back when the taskbar is re-created, and it goes away
// with the component. It works by replacing the form's window procedure.
//
// The icon asks the shell for its keyboard events (notification-icon version 3, which keeps the
// mouse messages as they are): Enter or Space on the icon (NIN_SELECT, NIN_KEYSELECT) does what a
// double click does, and the context-menu key or Shift+F10 (WM_CONTEXTMENU) what a right click
// does. Such a shell also follows a left or right button's release with NIN_SELECT or
// WM_CONTEXTMENU; those belong to the mouse click, which has had its own reaction, and are passed
// over. A shell that knows no version sends the mouse messages alone.
//
// Design mode is taken from the owner at construction: a form that is Designing() when the
// tray is created (a form in a designer) gets a designing tray, which neither hooks the form
// nor calls the shell.
#include "platform/Win.h"

#include <shellapi.h>

#include "platform/ui/Component.h"
#include "platform/ui/Icon.h"
#include "platform/ui/ObjectInstance.h"
#include "platform/ui/WindowHook.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TForm;
class TPopupMenu;

// The ANSI notification record in its full version-5 layout. The icon's own record has only its
// first seven fields written; a balloon is sent in a copy that also fills the balloon fields.
struct TNotifyIconData {
    std::uint32_t cbSize;
    HWND hWnd;
    std::uint32_t uID;
    std::uint32_t uFlags;
    std::uint32_t uCallbackMessage;
    HICON hIcon;
    char szTip[128];
    std::uint32_t dwState;
    std::uint32_t dwStateMask;
    char szInfo[256];
    std::uint32_t uTimeout;
    char szInfoTitle[64];
    std::uint32_t dwInfoFlags;
};
static_assert(sizeof(TNotifyIconData) == 488, "the shell expects the 488-byte record");

class TTray : public TComponent {
public:
    // The mouse activity on the icon arrives at the owner form as this message.
    static constexpr UINT CallbackMessage = 32000;

    // Throws EInvalidCast for an owner that is not a form, Exception for no owner or for a
    // second TTray on one form.
    explicit TTray(TComponent* AOwner);
    ~TTray() override;

    // Falls back to the form's icon, then the application's, and adds the icon (at the end of
    // the update hold when held).
    void Loaded() override;

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& hint);
    // A second line of the tip under Hint; empty means none. The tip as a whole is cut to 127
    // characters.
    const std::string& HintLine() const { return FHintLine; }
    void SetHintLine(const std::string& line);
    // The text the icon's tip shows.
    std::string TipText() const;

    // A balloon notification on the icon, with a warning icon by default. It goes out as a change
    // of the icon with only the balloon's flag, so the icon's own record stays as it is.
    void ShowBalloon(const std::string& title, const std::string& text, DWORD infoFlags = NIIF_WARNING);
    // The component's own icon; reading a picture straight into it makes no shell call.
    TIcon* Icon() { return &FIcon; }
    // Copies the picture (null empties it).
    void SetIcon(const TIcon* icon);

    // Between these, changes of the picture and the tip are kept and reach the shell as one
    // change when the outermost EndUpdate comes (none when nothing changed): every shell call
    // crosses to the shell's process. They nest. An icon loaded in between is added then, in one
    // call with the record as it stands by then, and the last balloon asked for meanwhile
    // follows it.
    void BeginUpdate();
    void EndUpdate();

    // Each is called with the tray as sender.
    TNotifyEvent OnDoubleClick;
    TNotifyEvent OnLeftClick;
    TNotifyEvent OnRightClick;
    // A click on a balloon of this icon.
    TNotifyEvent OnBalloonClick;
    // Not owned; shown on a right click when OnRightClick is not assigned.
    TPopupMenu* PopupMenu = nullptr;

private:
    void AddIcon();
    void ModifyIcon();
    void RemoveIcon();
    void FillIconData();
    void TrayWndProc(TMessage& message);
    void DoubleClick();
    void RightClick();

    TForm* FOwnerForm = nullptr;
    std::string FHint;
    std::string FHintLine;
    TIcon FIcon;
    TNotifyIconData FIconData{};
    UINT FLastEvent = 0;   // the callback event before the one at hand
    std::unique_ptr<TWindowHook> FHook;   // none in design mode
    int FUpdateDepth = 0;
    bool FChangePending = false;
    bool FAddPending = false;   // loaded while held: the icon is not in the shell yet
    struct Balloon {
        std::string title, text;
        DWORD infoFlags;
    };
    std::optional<Balloon> FBalloonPending;   // asked for before the icon was added
};

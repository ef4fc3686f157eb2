#pragma once
// Windowed controls: each object owns one window, finds itself from it, and gets the
// notifications that its parent receives on its behalf.
#include "platform/Win.h"

#include "platform/ui/Component.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/ObjectInstance.h"

#include <string>
#include <vector>

enum class TAlign { None, Bottom, Client };

class TForm;

// A place in the 96-DPI design: left, top, width and height in design pixels.
struct TDesignRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The props of each control kind are named at the call site (designated initializers); positions
// and sizes are in pixels of the 96-DPI design.
struct TPanelProps {
    TAlign Align = TAlign::None;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TButtonProps {
    std::string Caption;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TLabelProps {
    std::string Caption;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TEditProps {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool ReadOnly = false;
    bool TabStop = true;
    char PasswordChar = 0;
};

struct TRadioButtonProps {
    std::string Caption;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Checked = false;
};

struct TComboBoxProps {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int DropDownCount = 8;
    int ItemHeight = 13;
};

class TWinControl : public TComponent {
public:
    TWinControl(TComponent* AOwner, TWinControl* AParent);
    ~TWinControl() override;

    // The control's window, created when first asked for.
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    TWinControl* Parent() const { return FParent; }
    const std::vector<TWinControl*>& Children() const { return FChildren; }
    // The form that this control sits on (itself for a form).
    TForm* ParentForm();

    std::string Text() const;
    void SetText(const std::string& text);

    // The bounds in the window's real pixels.
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    virtual void SetBounds(int left, int top, int width, int height);

    // Given a place by the design, DesignRect in 96-DPI pixels (an aligned control's place is
    // then changed by its alignment).
    bool Placed() const { return FPlaced; }
    const TDesignRect& DesignRect() const { return FDesign; }

    // The DPI that the control is drawn at: its form's.
    int Dpi();
    // Design pixels to the real pixels at the control's DPI, and back.
    int DesignToPixels(int designPixels) { return ScaleForDpi(designPixels, Dpi()); }
    int PixelsToDesign(int pixels) { return UnscaleForDpi(pixels, Dpi()); }
    // Places the control and its children again for the form's DPI, with the font of that DPI.
    // fromDpi is the DPI it was drawn at until now.
    void ScaleTree(int fromDpi);

    TAlign Align = TAlign::None;
    bool TabStop() const { return FTabStop; }
    void SetFocus();
    bool Focused();
    bool Enabled() const;
    void SetEnabled(bool value);

    // The object of a window that this layer made, or null.
    static TWinControl* FromHandle(HWND wnd);

    // The window procedure; the default passes the message to the window's own procedure.
    virtual void WndProc(TMessage& message);
    // The form that holds the control is about to be shown (its WM_SHOWWINDOW); the form tells
    // every control on it, however deep.
    virtual void FormShowing() {}

protected:
    struct TCreateParams {
        const char* ClassName = nullptr;
        DWORD Style = WS_CHILD | WS_VISIBLE;
        DWORD ExStyle = 0;
        HWND WndParent = nullptr;
        bool OwnClass = false;  // a class registered by this layer; else a system control, subclassed
        int IconResource = 0;   // an own class's icon (large and small), from the program's resources
    };
    virtual void CreateParams(TCreateParams& params);
    void CreateHandle();
    // Runs once the window exists, before it gets its font.
    virtual void HandleCreated() {}
    void DestroyHandle();
    void DefaultHandler(TMessage& message);
    // Puts the control at its place in the design; before the window exists, so that it is
    // created in place.
    void Place(const TDesignRect& design);
    template <class Props>
    void PlaceAt(const Props& props) {
        Place({.Left = props.Left, .Top = props.Top, .Width = props.Width, .Height = props.Height});
    }
    // Scales this control (not its children) from one DPI to the current one; the default moves
    // a placed control to its design place and gives it the font.
    virtual void ScaleControl(int fromDpi);

    // Notifications the parent received for this control (WM_COMMAND codes, WM_NOTIFY).
    virtual void CommandNotify(WORD /*code*/) {}
    virtual void NotifyNotify(NMHDR* /*header*/, LRESULT& /*result*/) {}
    // WM_CONTEXTMENU for this control, whether it came to the control or to its parent (a list
    // view sends its right click's to its parent); screenPoint is -1 from the keyboard. True
    // when the control has handled it.
    virtual bool ContextMenu(LPARAM /*screenPoint*/) { return false; }
    // Hands WM_COMMAND and WM_NOTIFY from child controls to the child objects; true when handled.
    bool ReflectToChild(TMessage& message);
    // Places aligned child controls: the bottom ones first, then one that fills the rest.
    void AlignControls();

    static LRESULT CALLBACK StdWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static void RegisterOwnClass(const char* className, HBRUSH background, int iconResource = 0);

    HWND FHandle = nullptr;
    WNDPROC FDefProc = nullptr;
    TWinControl* FParent;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TDesignRect FDesign;
    bool FPlaced = false;  // has a place in the design (else it is aligned or placed by code)
    bool FTabStop = false;
    std::string FText;
    std::vector<TWinControl*> FChildren;
    int FId = 0;
};

// A plain container docked or placed on its parent.
class TPanel : public TWinControl {
public:
    TPanel(TComponent* AOwner, TWinControl* AParent, const TPanelProps& props);
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

// The forms have no default button of their own: Enter presses the focused button, which the
// dialog manager does only for one with the default button's look, so a button has that look
// exactly while it has the focus (unless NeverDefault), whoever asks for another.
class TButton : public TWinControl {
public:
    TButton(TComponent* AOwner, TWinControl* AParent, const TButtonProps& props);
    TNotifyEvent OnClick;
    // Given to the form when the button is clicked, before OnClick runs.
    int ModalResult = 0;
    // Pressed by Esc on its form.
    bool Cancel = false;
    // Never takes the default button's look, so Enter never presses it, not even with the focus.
    bool NeverDefault = false;
    void Click();
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CommandNotify(WORD code) override;

private:
    // The default look (which Enter presses) goes with the focus alone: the dialog manager gives
    // it when Tab reaches a button but takes it back only on the next Tab, so focus moved any
    // other way (a click, the program) would leave a stale one behind.
    bool FFocused = false;
    void ShowLook();
};

// A label is as wide as its caption in the font it is drawn with, as the design's labels are (at
// 96 DPI that is their design width); font sizes do not scale in exact steps with the DPI.
class TLabel : public TWinControl {
public:
    TLabel(TComponent* AOwner, TWinControl* AParent, const TLabelProps& props);

protected:
    void CreateParams(TCreateParams& params) override;
    void ScaleControl(int fromDpi) override;

private:
    void FitToText();
};

class TEdit : public TWinControl {
public:
    TEdit(TComponent* AOwner, TWinControl* AParent, const TEditProps& props);
    // Runs only when the text really changes.
    TNotifyEvent OnChange;
    void SetText(const std::string& text);
    // The grey hint that the empty field shows, also while it has the focus; empty for none.
    void SetCueBanner(const std::string& text);

protected:
    void CreateParams(TCreateParams& params) override;
    void CommandNotify(WORD code) override;

private:
    TEditProps FProps;
    std::string FLastText;
};

// Radio buttons with one parent form one group: turning one on turns the others off and then
// runs its click handler; setting the state it already has does nothing. As Windows users know
// a group: the first button starts it (WS_GROUP) and the control after it starts the next one;
// only the chosen button is a tab stop, so Tab enters the group there and leaves it; the arrow
// keys move to the next or previous button, round the group, and choose it as a click does.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TComponent* AOwner, TWinControl* AParent, const TRadioButtonProps& props);
    TNotifyEvent OnClick;
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CommandNotify(WORD code) override;

private:
    // The radio buttons of this one's group, in keyboard order.
    std::vector<TRadioButton*> Group() const;
    // The chosen button is the group's tab stop; with none chosen, the first is.
    void UpdateTabStops();
    bool FChecked;
};

// A fixed-list drop-down: only its own entries can be chosen.
class TComboBox : public TWinControl {
public:
    TComboBox(TComponent* AOwner, TWinControl* AParent, const TComboBoxProps& props);
    void SetItems(const std::vector<std::string>& items);
    int ItemCount();
    std::string Item(int index);
    int ItemIndex();
    void SetItemIndex(int index);
    // The selected entry, or empty.
    std::string SelectedText();
    int DropDownCount() const { return FDropDownCount; }

protected:
    void CreateParams(TCreateParams& params) override;
    void ScaleControl(int fromDpi) override;

private:
    int FDropDownCount;
    int FItemHeight;
};

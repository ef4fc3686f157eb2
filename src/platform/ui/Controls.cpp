/*
 * Wraps native windows in C++ objects and turns their messages into virtual calls and event
 * handlers. Constructing a control enters it in its parent's child list, and the concrete controls
 * here create their window at once, the parent's first if need be. A map from handle to object
 * lets the shared window procedure find the control. What a native control reports to its parent
 * is reflected back to the control's own object, which runs the handler. Positions are kept as
 * design values and as pixels, so that a DPI change recomputes the pixels from the design.
 */
#include "platform/ui/Controls.h"

#include "core/Exception.h"
#include "platform/SystemError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Icon.h"

#include <commctrl.h>

#include <algorithm>
#include <unordered_map>

namespace {
// Our windows by handle: every message of every window asks for its object. Kept in the process
// only, not also as a window property, which costs a round trip to the Wine server to set and
// another to remove for each window, and which nothing read.
std::unordered_map<HWND, TWinControl*>& Bound() {
    static std::unordered_map<HWND, TWinControl*> bound;
    return bound;
}
int gNextId = 100;  // clear of IDOK and IDCANCEL, which IsDialogMessage sends on Enter and Esc
}  // namespace

TWinControl::TWinControl(TComponent* AOwner, TWinControl* AParent) : TComponent(AOwner), FParent(AParent) {
    // The list keeps creation order, on which docking, radio groups and the group style in
    // CreateHandle depend.
    if (FParent) FParent->FChildren.push_back(this);
}

TWinControl::~TWinControl() {
    // The window goes first, while the object can still answer its last messages. By now the
    // derived parts are gone, so those messages reach the base class's WndProc.
    DestroyHandle();
    // Children are not deleted here, as that is their owner's task; they only lose the pointer to
    // a parent that is going.
    for (TWinControl* child : FChildren) child->FParent = nullptr;
    if (FParent) {
        auto& siblings = FParent->FChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TWinControl* TWinControl::FromHandle(HWND wnd) {
    if (!wnd) return nullptr;
    auto it = Bound().find(wnd);
    return it == Bound().end() ? nullptr : it->second;
}

TForm* TWinControl::ParentForm() {
    TWinControl* c = this;
    while (c->FParent) c = c->FParent;
    // Null when the topmost control is not a form, so callers have to check.
    return dynamic_cast<TForm*>(c);
}

void TWinControl::RegisterOwnClass(const char* className, HBRUSH background, int iconResource) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    // The first registration of a name stands: a later call with another background or icon
    // changes nothing.
    if (GetClassInfoExA(GetModuleHandleA(nullptr), className, &existing)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TWinControl::StdWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    if (iconResource) {
        wc.hIcon = ClassIcon(iconResource, 32);
        wc.hIconSm = ClassIcon(iconResource, 16);
    }
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) {
        ErrorCause cause = LastSystemCause();
        throw Exception(std::string("Cannot register window class ") + className, cause);
    }
}

void TWinControl::CreateParams(TCreateParams&) {}

HWND TWinControl::Handle() {
    // The window is made on first demand, so a call to Handle can throw when creation fails.
    if (!FHandle) CreateHandle();
    return FHandle;
}

void TWinControl::CreateHandle() {
    TCreateParams params;
    CreateParams(params);
    // Asking the parent for its handle creates the parent's window first, and so on up the chain.
    HWND parentWnd = FParent ? FParent->Handle() : params.WndParent;
    HMENU id = nullptr;
    if (params.Style & WS_CHILD) {
        // Only a child window has an identifier; for other windows the same argument of
        // CreateWindowExA is a menu, so it stays null.
        FId = gNextId++;
        id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(FId));
    }
    // The control after a group of radio buttons starts a group of its own, so that the radio
    // group ends where its buttons end.
    if (FParent && (params.Style & WS_CHILD) && !dynamic_cast<TRadioButton*>(this)) {
        // Only the sibling created just before this one counts. The control is already in the
        // list, because the base constructor entered it.
        const auto& siblings = FParent->FChildren;
        auto self = std::find(siblings.begin(), siblings.end(), this);
        if (self != siblings.begin() && self != siblings.end() && dynamic_cast<TRadioButton*>(*(self - 1)))
            params.Style |= WS_GROUP;
    }
    if (params.OwnClass)
        RegisterOwnClass(params.ClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), params.IconResource);
    // The last argument carries this object to StdWndProc, which binds it at WM_NCCREATE when the
    // class is our own.
    HWND wnd = CreateWindowExA(params.ExStyle, params.ClassName, FText.c_str(), params.Style, FLeft, FTop, FWidth,
                               FHeight, parentWnd, id, GetModuleHandleA(nullptr), this);
    if (!wnd) {
        ErrorCause cause = LastSystemCause();
        throw Exception(std::string("Cannot create window ") + params.ClassName, cause);
    }
    // A stock class has its own window procedure, so the object is bound only after creation, and
    // messages sent during creation do not reach WndProc. The binding precedes the switch of
    // procedure, since StdWndProc treats an unbound handle as foreign. The old procedure is kept
    // for DefaultHandler.
    if (!params.OwnClass) {
        FHandle = wnd;
        Bound()[wnd] = this;
        FDefProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::StdWndProc)));
    }
    HandleCreated();
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(DesignFont(Dpi())), FALSE);
}

int TWinControl::Dpi() {
    TForm* form = ParentForm();
    // A control that is not on a form falls back to the system's DPI.
    return form ? form->FormDpi() : SystemDpi();
}

void TWinControl::Place(const TDesignRect& design) {
    // The design values are kept so that each later scaling starts from them and rounding errors
    // do not add up.
    FDesign = design;
    FPlaced = true;
    const int dpi = Dpi();
    FLeft = ScaleForDpi(design.Left, dpi);
    FTop = ScaleForDpi(design.Top, dpi);
    FWidth = ScaleForDpi(design.Width, dpi);
    FHeight = ScaleForDpi(design.Height, dpi);
}

void TWinControl::ScaleControl(int) {
    if (!FHandle) return;
    // A control that never went through Place has no design position; it keeps its bounds and gets
    // only the new font.
    if (FPlaced) {
        const int dpi = Dpi();
        SetBounds(ScaleForDpi(FDesign.Left, dpi), ScaleForDpi(FDesign.Top, dpi), ScaleForDpi(FDesign.Width, dpi),
                  ScaleForDpi(FDesign.Height, dpi));
    }
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(DesignFont(Dpi())), TRUE);
}

void TWinControl::ScaleTree(int fromDpi) {
    ScaleControl(fromDpi);
    for (TWinControl* child : FChildren) child->ScaleTree(fromDpi);
    // Comes last, because scaling puts docked children at their design positions; the docking then
    // uses their newly scaled heights.
    AlignControls();
}

void TWinControl::DestroyHandle() {
    // The window may already have gone together with its parent's window.
    if (FHandle && IsWindow(FHandle)) DestroyWindow(FHandle);
    FHandle = nullptr;
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = FromHandle(wnd);
    // Windows sends WM_NCCREATE early in creation, with the creation arguments. Messages that come
    // before it, such as WM_GETMINMAXINFO for a top-level window, find no object and take the
    // default path below.
    if (!control && msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        control = static_cast<TWinControl*>(cs->lpCreateParams);
        if (control) {
            control->FHandle = wnd;
            control->FDefProc = &DefWindowProcA;
            Bound()[wnd] = control;
        }
    }
    if (!control) return DefWindowProcA(wnd, msg, wParam, lParam);

    TMessage message{msg, wParam, lParam, 0};
    // Nothing may unwind through the window manager's frames: an escaped error ends the handler
    // and is shown in the default error box.
    try {
        control->WndProc(message);
    } catch (const std::exception& e) {
        HandleEscapedException(e);
    } catch (...) {
        HandleEscapedException(Exception("Unknown error"));
    }
    // The last message a window gets, so the binding is dropped only after the control has handled
    // it. Without this the map would lead from a reused handle to the wrong object.
    if (msg == WM_NCDESTROY) {
        Bound().erase(wnd);
        if (control->FHandle == wnd) control->FHandle = nullptr;
    }
    return message.Result;
}

void TWinControl::DefaultHandler(TMessage& message) {
    // A procedure returned by SetWindowLongPtrA may be a special value that only CallWindowProcA
    // understands, so it must not be called directly.
    message.Result = CallWindowProcA(FDefProc ? FDefProc : &DefWindowProcA, FHandle, message.Msg, message.WParam,
                                     message.LParam);
}

// Native controls send their notifications to the parent window. The parent calls this first and
// hands the message to the object of the control it came from; true means that it is dealt with
// and Result is set.
bool TWinControl::ReflectToChild(TMessage& message) {
    // LParam is the control's handle; it is null for menu and accelerator commands, which stay
    // with the receiving window.
    if (message.Msg == WM_COMMAND && message.LParam != 0) {
        TWinControl* child = FromHandle(reinterpret_cast<HWND>(message.LParam));
        if (child && child != this) {
            child->CommandNotify(HIWORD(message.WParam));
            message.Result = 0;
            return true;
        }
    } else if (message.Msg == WM_CONTEXTMENU) {
        TWinControl* child = FromHandle(reinterpret_cast<HWND>(message.WParam));
        // The default procedure passes WM_CONTEXTMENU up to the parent, which asks the child here.
        // If the child declines, the message goes on to this window's default handling and so
        // further up.
        if (child && child != this && child->ContextMenu(message.LParam)) {
            message.Result = 0;
            return true;
        }
    } else if (message.Msg == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(message.LParam);
        TWinControl* child = FromHandle(header->hwndFrom);
        if (child && child != this) {
            // The child may set an answer for the native control; zero stands if it does not.
            LRESULT result = 0;
            child->NotifyNotify(header, result);
            message.Result = result;
            return true;
        }
    }
    return false;
}

void TWinControl::WndProc(TMessage& message) {
    if (ReflectToChild(message)) return;
    DefaultHandler(message);
}

std::string TWinControl::Text() const {
    if (!FHandle) return FText;
    int length = GetWindowTextLengthA(FHandle);
    // One more for the terminator. The reported length may exceed the real one, so the text is cut
    // to what was copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(FHandle, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

void TWinControl::SetText(const std::string& text) {
    // Kept as the text that CreateHandle gives a window made later; once there is a window, Text
    // reads from it instead.
    FText = text;
    if (FHandle) SetWindowTextA(FHandle, text.c_str());
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (!FHandle) return;
    // A move to where the window already is changes nothing but is still a round to the window
    // server under Wine (half a millisecond for a top-level window): the start applies the
    // stored size, mostly the one the window has, and the layout places controls where they are.
    RECT now{};
    if (GetWindowRect(FHandle, &now)) {
        // Turns both corners from screen coordinates into the parent's, the ones MoveWindow takes;
        // for a top-level window the parent is the desktop.
        MapWindowPoints(HWND_DESKTOP, GetAncestor(FHandle, GA_PARENT), reinterpret_cast<POINT*>(&now), 2);
        if (now.left == left && now.top == top && now.right - now.left == width && now.bottom - now.top == height)
            return;
    }
    MoveWindow(FHandle, left, top, width, height, TRUE);
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

// A control without a window counts as enabled, while SetEnabled creates the window to have
// something to set.
bool TWinControl::Enabled() const { return !FHandle || IsWindowEnabled(FHandle); }

void TWinControl::SetEnabled(bool value) { EnableWindow(Handle(), value); }

// Docks the bottom children first, in creation order from the edge upwards, then gives the rest to
// the client children. With a client height of 300 and bottom children of 20 and 40, they go to
// 280 and 240, and a client child gets a height of 240.
void TWinControl::AlignControls() {
    if (!FHandle) return;
    RECT rc;
    GetClientRect(FHandle, &rc);
    int bottom = rc.bottom;
    for (TWinControl* child : FChildren)
        if (child->Align == TAlign::Bottom) {
            bottom -= child->FHeight;
            child->SetBounds(0, bottom, rc.right, child->FHeight);
        }
    for (TWinControl* child : FChildren)
        if (child->Align == TAlign::Client) child->SetBounds(0, 0, rc.right, std::max(0L, bottom - rc.top));
}

// ---- TPanel

TPanel::TPanel(TComponent* AOwner, TWinControl* AParent, const TPanelProps& props) : TWinControl(AOwner, AParent) {
    Align = props.Align;
    PlaceAt(props);
    // Called in the constructor, this uses TPanel's own CreateParams and WndProc; overrides in a
    // class derived from it would not take part in the creation.
    Handle();
}

void TPanel::CreateParams(TCreateParams& params) {
    params.ClassName = "TPanel";
    params.OwnClass = true;
    params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    // Lets Tab navigation go into the panel's children.
    params.ExStyle = WS_EX_CONTROLPARENT;
}

void TPanel::WndProc(TMessage& message) {
    if (ReflectToChild(message)) return;
    if (message.Msg == WM_SIZE) AlignControls();
    DefaultHandler(message);
}

// ---- TButton

TButton::TButton(TComponent* AOwner, TWinControl* AParent, const TButtonProps& props) : TWinControl(AOwner, AParent) {
    FText = props.Caption;
    PlaceAt(props);
    FTabStop = true;
    Handle();
}

void TButton::CreateParams(TCreateParams& params) {
    params.ClassName = "BUTTON";
    params.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
}

void TButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED) Click();
}

void TButton::WndProc(TMessage& message) {
    switch (message.Msg) {
    case BM_SETSTYLE: {
        // Whoever asks, the look stays the one the focus gives.
        const WPARAM type = FFocused && !NeverDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Only the type bits are replaced; the other style bits pass through as they were sent.
        message.WParam = (message.WParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | type;
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Set before the default handling, so that a BM_SETSTYLE sent during it already sees the
        // new focus.
        FFocused = message.Msg == WM_SETFOCUS;
        TWinControl::WndProc(message);
        ShowLook();
        return;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TButton::ShowLook() {
    const LONG style = GetWindowLongA(FHandle, GWL_STYLE);
    const LONG want = FFocused && !NeverDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // The style is sent with its old type bits on purpose: the BM_SETSTYLE case in WndProc puts in
    // the right ones. Sending only on a difference saves a redraw.
    if ((style & BS_TYPEMASK) != want) SendMessageA(FHandle, BM_SETSTYLE, static_cast<WPARAM>(style & 0xFFFF), TRUE);
}

void TButton::Click() {
    // The form gets its result before the handler runs, so the handler can still change it.
    if (ModalResult != 0)
        if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
    if (OnClick) OnClick(this);
}

// ---- TLabel

TLabel::TLabel(TComponent* AOwner, TWinControl* AParent, const TLabelProps& props) : TWinControl(AOwner, AParent) {
    FText = props.Caption;
    PlaceAt(props);
    // Made at the width of its text, so that it is not moved again once it exists.
    FitToText();
    Handle();
}

void TLabel::FitToText() {
    // Measured on a memory DC for the screen, which gives the window's own DC's width: a window's
    // first DC is a new device context for it (a fifth of a millisecond under Wine).
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DesignFont(Dpi()));
    SIZE extent{};
    GetTextExtentPoint32A(dc, FText.c_str(), static_cast<int>(FText.size()), &extent);
    // The shared font must be out of the DC before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Before the window exists this only records the width; afterwards it also moves the window.
    SetBounds(FLeft, FTop, extent.cx, FHeight);
}

void TLabel::ScaleControl(int fromDpi) {
    TWinControl::ScaleControl(fromDpi);
    // The base class has just set the design width again, so the text is measured anew in the font
    // for the new DPI.
    FitToText();
}

void TLabel::CreateParams(TCreateParams& params) {
    params.ClassName = "STATIC";
    params.Style = WS_CHILD | WS_VISIBLE | SS_LEFT;
}

// ---- TEdit

TEdit::TEdit(TComponent* AOwner, TWinControl* AParent, const TEditProps& props)
    : TWinControl(AOwner, AParent), FProps(props) {
    // FProps is filled in the initialiser list because Handle below runs CreateParams, which reads
    // it.
    PlaceAt(props);
    FTabStop = props.TabStop;
    Handle();
    if (props.PasswordChar) SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<WPARAM>(props.PasswordChar), 0);
}

void TEdit::CreateParams(TCreateParams& params) {
    params.ClassName = "EDIT";
    params.ExStyle = WS_EX_CLIENTEDGE;
    params.Style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (FProps.TabStop) params.Style |= WS_TABSTOP;
    if (FProps.ReadOnly) params.Style |= ES_READONLY;
    if (FProps.PasswordChar) params.Style |= ES_PASSWORD;
}

void TEdit::SetText(const std::string& text) {
    // Setting the same text again would move the caret to the start and raise a change
    // notification.
    if (text == Text()) return;
    TWinControl::SetText(text);
}

void TEdit::SetCueBanner(const std::string& text) {
    // EM_SETCUEBANNER takes a wide string even through SendMessageA. If the conversion fails, the
    // banner becomes empty.
    std::wstring wide(text.size(), L'\0');
    int n = text.empty() ? 0
                         : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                               static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    // TRUE keeps the banner visible while the empty field has the focus.
    SendMessageA(Handle(), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void TEdit::CommandNotify(WORD code) {
    if (code != EN_CHANGE) return;
    std::string now = Text();
    // Reports a change only if the text differs from the last one reported. It is recorded before
    // the handler runs, so a handler that sets the text itself comes back here with the right
    // value to compare.
    if (now == FLastText) return;
    FLastText = now;
    if (OnChange) OnChange(this);
}

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* AOwner, TWinControl* AParent, const TRadioButtonProps& props)
    : TWinControl(AOwner, AParent), FChecked(props.Checked) {
    FText = props.Caption;
    PlaceAt(props);
    FTabStop = true;
    Handle();
    // Sent directly, since SetChecked would return at once: FChecked already has this value.
    SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    UpdateTabStops();
}

void TRadioButton::CreateParams(TCreateParams& params) {
    params.ClassName = "BUTTON";
    // BS_RADIOBUTTON does not check itself on a click; SetChecked does so once the click is
    // reflected here.
    params.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON;
    const std::vector<TRadioButton*> group = Group();
    if (!group.empty() && group.front() == this) params.Style |= WS_GROUP;
}

std::vector<TRadioButton*> TRadioButton::Group() const {
    std::vector<TRadioButton*> group;
    if (!FParent) return {const_cast<TRadioButton*>(this)};
    // All radio buttons of one parent form one group, even with other controls between them.
    for (TWinControl* sibling : FParent->Children())
        if (auto* radio = dynamic_cast<TRadioButton*>(sibling)) group.push_back(radio);
    return group;
}

void TRadioButton::UpdateTabStops() {
    const std::vector<TRadioButton*> group = Group();
    const bool anyChecked = std::any_of(group.begin(), group.end(), [](const TRadioButton* r) { return r->FChecked; });
    for (TRadioButton* radio : group) {
        // Tab should stop at one place in the group: the checked button, or the first while none
        // is checked.
        radio->FTabStop = radio->FChecked || (!anyChecked && radio == group.front());
        if (!radio->FHandle) continue;
        const LONG_PTR style = GetWindowLongPtrA(radio->FHandle, GWL_STYLE);
        const LONG_PTR wanted = radio->FTabStop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP);
        if (wanted != style) SetWindowLongPtrA(radio->FHandle, GWL_STYLE, wanted);
    }
}

void TRadioButton::SetChecked(bool value) {
    if (value == FChecked) return;
    // Set before the others are cleared, so that the tab stops they update already count this
    // button. If A is checked and B is chosen, A's nested call clears A, finds B checked and gives
    // B the tab stop; only B's OnClick runs, because A's value is false.
    FChecked = value;
    if (FHandle) SendMessageA(FHandle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    if (value)
        for (TRadioButton* radio : Group())
            if (radio != this) radio->SetChecked(false);
    // After BM_SETCHECK, which may set the tab stop of its own.
    UpdateTabStops();
    if (value && OnClick) OnClick(this);
}

void TRadioButton::WndProc(TMessage& message) {
    // Asks the dialog navigation to leave the arrow keys to this control; otherwise they would not
    // reach the WM_KEYDOWN case below. The flags of the native button are kept.
    if (message.Msg == WM_GETDLGCODE) {
        DefaultHandler(message);
        message.Result |= DLGC_WANTARROWS;
        return;
    }
    if (message.Msg == WM_KEYDOWN) {
        const bool next = message.WParam == VK_DOWN || message.WParam == VK_RIGHT;
        const bool previous = message.WParam == VK_UP || message.WParam == VK_LEFT;
        if (next || previous) {
            const std::vector<TRadioButton*> group = Group();
            const auto self = std::find(group.begin(), group.end(), this);
            if (self != group.end() && group.size() > 1) {
                const size_t at = static_cast<size_t>(self - group.begin());
                // Wraps at both ends. The size is added before subtracting because the index is
                // unsigned: in a group of three, previous from 0 is (0 + 3 - 1) % 3 = 2.
                const size_t to = next ? (at + 1) % group.size() : (at + group.size() - 1) % group.size();
                TRadioButton* target = group[to];
                // The focus first, so that the handler of the choice runs with it in place.
                target->SetFocus();
                target->SetChecked(true);
            }
            // The key counts as handled even when there is no other button to go to.
            message.Result = 0;
            return;
        }
    }
    TWinControl::WndProc(message);
}

void TRadioButton::CommandNotify(WORD code) {
    // A click on the button already checked ends in SetChecked without running OnClick.
    if (code == BN_CLICKED) SetChecked(true);
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner, TWinControl* AParent, const TComboBoxProps& props)
    : TWinControl(AOwner, AParent), FDropDownCount(props.DropDownCount), FItemHeight(props.ItemHeight) {
    // The window's height includes its drop-down list.
    Place({.Left = props.Left,
           .Top = props.Top,
           .Width = props.Width,
           .Height = props.Height + FDropDownCount * FItemHeight + 2});
    FTabStop = true;
    Handle();
    // Index 0 stands for the rows of the list. Their height is in pixels, so ScaleControl sends it
    // again after a DPI change.
    SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, DesignToPixels(FItemHeight));
}

void TComboBox::ScaleControl(int fromDpi) {
    TWinControl::ScaleControl(fromDpi);
    if (FHandle) SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, DesignToPixels(FItemHeight));
}

void TComboBox::CreateParams(TCreateParams& params) {
    params.ClassName = "COMBOBOX";
    params.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    // This drops the selection too, so ItemIndex is -1 until an index is set again.
    SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
    for (const auto& item : items) SendMessageA(FHandle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

int TComboBox::ItemCount() { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Item(int index) {
    LRESULT length = SendMessageA(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index outside the list gives an empty string.
    if (length == CB_ERR) return {};
    // CB_GETLBTEXT also writes a terminator, which needs a place here and is cut off below.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(FHandle, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

int TComboBox::ItemIndex() { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection. CB_SETCURSEL sends the parent no selection notification.
void TComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::string TComboBox::SelectedText() {
    int index = ItemIndex();
    // With nothing selected the index is -1 and the text is empty.
    return index < 0 ? std::string() : Item(index);
}

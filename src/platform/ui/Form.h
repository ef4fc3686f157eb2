#pragma once
// A top-level window made from a design: the derived class creates its controls and components
// in design order in its constructor; AfterDesign then gives every component Loaded and runs
// OnCreate. Destruction runs OnDestroy first, then destroys the window, then the components
// from the last to the first.
#include "platform/ui/Controls.h"
#include "platform/ui/Icon.h"

#include <string>

enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class TBorderStyle {
    Sizeable,  // sizeable border, system menu, minimise and maximise boxes
    Single     // fixed single border, caption only: no title-bar buttons, no system menu
};

class TForm : public TWinControl {
public:
    TForm(TComponent* AOwner, const char* className, TBorderStyle borderStyle);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnPaint;

    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& caption) { SetText(caption); }

    int ModalResult = mrNone;
    // Shows the form modally: the program's other windows take no input until ModalResult is set.
    int ShowModal();
    bool Modal() const { return FModal; }
    void Show();
    void Hide();
    bool Visible() const;
    // Main form: ends the program; modal form: cancel; otherwise hides.
    void Close();

    TIcon* Icon() { return &FIcon; }
    // Gives the window the form's icon (both sizes of the resource).
    void LoadIcon(int resourceId);

    // The minimum outer size in design pixels, enforced (scaled) on every resize and whenever a
    // size is set.
    int MinWidth = 0;
    int MinHeight = 0;
    // Real pixels.
    void SetBounds(int left, int top, int width, int height) override;
    void SetWidth(int width) { SetBounds(FLeft, FTop, width, FHeight); }
    void SetHeight(int height) { SetBounds(FLeft, FTop, FWidth, height); }
    // The size of the design, outer or of the client area, in design pixels; kept through changes
    // of the DPI.
    void SetDesignSize(int width, int height);
    void SetDesignClientSize(int width, int height);

    // The DPI the form and its controls are drawn at: the window's, from its creation on, and
    // the one that WM_DPICHANGED brings when the window moves to another monitor.
    int FormDpi() const { return FDpi ? FDpi : SystemDpi(); }

    // Called by the application once the derived constructor has built the design.
    void AfterDesign();

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void BeforeDestruction() override;

private:
    // Draws the form at another DPI: every control at its design place and font, the window at
    // the given rectangle (or, for a form sized by its client area, that rectangle's position).
    void ChangeDpi(int dpi, const RECT& suggested);
    void ApplyDesignSize();

    void SaveFocus();
    void RestoreFocus();
    TButton* FindCancelButton(TWinControl* within);
    // Sends the message on to every window inside parent.
    static void ForEachDescendant(HWND parent, const TMessage& message);

    const char* FClassName;
    TBorderStyle FBorderStyle;
    TIcon FIcon;
    TIcon FSmallIcon;
    int FIconResource = 0;
    bool FFirstShow = true;
    bool FModal = false;
    bool FDestroying = false;
    HWND FSavedFocus = nullptr;
    int FDpi = 0;
    int FDesignWidth = 0, FDesignHeight = 0;
    bool FDesignClient = false;  // the design size is that of the client area
};

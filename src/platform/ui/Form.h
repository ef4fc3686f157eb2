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

    // The minimum outer size, enforced on every resize and whenever a size is set.
    int MinWidth = 0;
    int MinHeight = 0;
    void SetBounds(int left, int top, int width, int height) override;
    void SetWidth(int width) { SetBounds(FLeft, FTop, width, FHeight); }
    void SetHeight(int height) { SetBounds(FLeft, FTop, FWidth, height); }
    void SetClientSize(int width, int height);

    // Called by the application once the derived constructor has built the design.
    void AfterDesign();

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void BeforeDestruction() override;

private:
    void SaveFocus();
    void RestoreFocus();
    TButton* FindCancelButton(TWinControl* within);

    const char* FClassName;
    TBorderStyle FBorderStyle;
    TIcon FIcon;
    TIcon FSmallIcon;
    bool FFirstShow = true;
    bool FModal = false;
    bool FDestroying = false;
    HWND FSavedFocus = nullptr;
};

#pragma once
// The application object: its own window carries the program's taskbar button and owns the
// forms; it runs the message loop and shows errors that escape an event handler.
#include "platform/Win.h"

#include "platform/ui/Component.h"
#include "platform/ui/Icon.h"

#include <exception>
#include <functional>
#include <string>

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);
    // The window that carries the taskbar button.
    HWND Handle() const { return FHandle; }
    TIcon* Icon() { return &FIcon; }

    // The first form created becomes the main form; its creation handler runs before this returns.
    template <class T>
    void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!FMainForm) FMainForm = form;
        form->AfterDesign();
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form, then runs afterShown (work the window does not need before it is
    // seen), and handles messages until the program is told to end. A program told to end
    // before shows nothing and runs nothing of it.
    void Run(const std::function<void()>& afterShown = {});
    // Waits for and handles one message; false once WM_QUIT has arrived.
    bool HandleMessage();
    // Handles every message that is pending, without waiting.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Minimises the program: hides the main form; does nothing when already minimised.
    void Minimize();
    // Brings a minimised program back; does nothing otherwise.
    void Restore();
    // Puts the program's last active window in the foreground.
    void BringToFront();
    bool Minimized() const { return FMinimized; }

    // The default error box: the error's text, the title as caption, a stop icon and OK.
    void HandleException(const std::exception& error);

private:
    void ProcessMessage(MSG& msg);
    static LRESULT CALLBACK AppWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND FHandle = nullptr;
    std::string FTitle;
    TIcon FIcon;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FMinimized = false;
};

extern TApplication* Application;

// Shows an error that reached a callback boundary, with or without an application object.
void HandleEscapedException(const std::exception& error);

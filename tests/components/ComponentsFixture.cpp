/*
 * Builds an application and a test form whose window the components under test hook, and records
 * what reaches the shell and the message box. SetUp installs the recording handlers before the
 * application exists, Start parks the design function in a static that the form's constructor
 * runs, and Send then drives the window with messages. The form answers some messages with its own
 * constants and logs some, so a test can tell whether a hook let it run and kept its result.
 */
#include "ComponentsFixture.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ObjectInstance.h"
#include "platform/ui/Shell.h"

#include <cstring>

std::function<void(TTestForm*)> TTestForm::Design;
int TTestForm::WindowsCreated = 0;

TTestForm::TTestForm(TComponent* AOwner) : TForm(AOwner, "OrbuComponentsTestForm", TBorderStyle::Sizeable) {
    SetBounds(10, 10, 320, 200);
    if (Design) Design(this);
}

void TTestForm::WndProc(TMessage& message) {
    // The number of a registered message is known only at run time, so it can't be a case label
    // and is compared under default.
    static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    switch (message.Msg) {
    case WM_CREATE:
        ++WindowsCreated;
        break;
    case WM_QUERYENDSESSION:
        // Refuses, as a form whose close query says no.
        Log.push_back("form");
        message.Result = 0;
        return;
    case WM_ENDSESSION:
        message.Result = kFormEndSessionAnswer;
        return;
    case kEchoMessage:
        message.Result = kFormEchoAnswer;
        return;
    case TTray::CallbackMessage:
        Log.push_back("form");
        message.Result = kFormCallbackAnswer;
        return;
    default:
        if (message.Msg == taskbarCreated) {
            message.Result = kFormTaskbarAnswer;
            return;
        }
        break;
    }
    TForm::WndProc(message);
}

void ComponentsTest::SetUp() {
    InstancesBefore = ObjectInstancesInUse();
    TaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    SetShellNotifyIconHandler([this](DWORD message, PNOTIFYICONDATAA data) {
        ShellCall call{message, {}};
        std::memcpy(&call.data, data, sizeof(call.data));
        Calls.push_back(call);
        return TRUE;
    });
    SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
        Boxes.push_back(text);
        return IDOK;
    });
    App = new TApplication();
}

void ComponentsTest::TearDown() {
    // The application goes first, while the recorders are still installed, because its components
    // may still call the shell as they are destroyed.
    StopApplication();
    TTestForm::Design = nullptr;
    SetShellNotifyIconHandler({});
    SetMessageBoxHandler({});
}

void ComponentsTest::StopApplication() {
    // A test may already have stopped the application itself; deleting null then does nothing. The
    // null App is also what tells a table-driven test to make a new one.
    delete App;
    App = nullptr;
    Form = nullptr;
    Tray = nullptr;
    Session = nullptr;
}

TTestForm* ComponentsTest::Start(std::function<void(TTestForm*)> design) {
    TTestForm::Design = std::move(design);
    App->CreateForm(Form);
    return Form;
}

TTestForm* ComponentsTest::StartWithBoth() {
    return Start([this](TTestForm* form) {
        Tray = new TTray(form);
        Session = new TQueryEndSession(form);
    });
}

LRESULT ComponentsTest::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(Form->Handle(), msg, wParam, lParam);
}

WNDPROC ComponentsTest::CurrentProc() {
    return reinterpret_cast<WNDPROC>(GetWindowLongA(Form->Handle(), GWL_WNDPROC));
}

std::vector<DWORD> ComponentsTest::ShellMessages() const {
    std::vector<DWORD> messages;
    for (const auto& call : Calls) messages.push_back(call.message);
    return messages;
}

#pragma once
// A real application and a small form of the tests' own, with every Shell_NotifyIconA request
// and every message box recorded.
#include "platform/Win.h"

#include "components/QueryEndSession.h"
#include "components/Tray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Answers the form gives itself, so that a test can tell whether a hook kept them.
constexpr LRESULT kFormCallbackAnswer = 5150;
constexpr LRESULT kFormEndSessionAnswer = 77;
constexpr LRESULT kFormTaskbarAnswer = 9;
constexpr UINT kEchoMessage = WM_APP + 5;
constexpr LRESULT kFormEchoAnswer = 4321;

class TTestForm : public TForm {
public:
    // Runs inside the constructor, where a design would create its components.
    static std::function<void(TTestForm*)> Design;

    explicit TTestForm(TComponent* AOwner);
    void WndProc(TMessage& message) override;

    // Windows made for test forms, counted at WM_CREATE: a form in teardown must not get a new one.
    static int WindowsCreated;

    // What the form itself saw, in order, next to what the handlers of a test add.
    std::vector<std::string> Log;
};

struct ShellCall {
    DWORD message;
    TNotifyIconData data;
};

class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the main form through the application; design builds its components.
    TTestForm* Start(std::function<void(TTestForm*)> design);
    // Both components in design order, kept in Tray and Session.
    TTestForm* StartWithBoth();
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    WNDPROC CurrentProc();
    std::vector<DWORD> ShellMessages() const;
    // Destroys the application with its forms and components.
    void StopApplication();

    TApplication* App = nullptr;
    TTestForm* Form = nullptr;
    TTray* Tray = nullptr;
    TQueryEndSession* Session = nullptr;
    std::vector<ShellCall> Calls;
    std::vector<std::string> Boxes;
    int InstancesBefore = 0;
    UINT TaskbarCreated = 0;
};

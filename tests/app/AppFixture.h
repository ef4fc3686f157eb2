#pragma once
// Runs the real main window and add-host dialog inside the test process: settings in a folder
// of the test's own, message boxes answered from a script, the clock set by the test, ticks
// delivered as real WM_TIMER messages, and the update endpoint on a scripted loopback server.
#include "platform/Win.h"

#include "ScriptedServer.h"
#include "TempFolder.h"
#include "app/MainForm.h"
#include "app/Version.h"
#include "components/Tray.h"
#include "dialogs/AddHostForm.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct BoxCall {
    std::string text;
    std::string caption;
    UINT flags;
};

struct RowText {
    std::string caption, status, message;
    bool operator==(const RowText&) const = default;
};
void PrintTo(const RowText& row, std::ostream* os);

struct ShellRecord {
    DWORD message;
    TNotifyIconData data;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings file access from outside the program, as another editor would.
    void WriteIni(const std::string& section, const std::string& key, const std::string& value);
    std::string ReadIni(const std::string& section, const std::string& key, const std::string& dflt = "<none>");
    std::string IniText();
    // A host section as the add command would leave it, with a plain password.
    void AddHostSection(const std::string& key, const std::string& extra = {});
    // Points the update endpoint at the scripted server.
    void UseUpdateServer(orbu::test::ScriptedServer& server);

    // The Cable/DSL method (address from the resolver seam) and the update endpoint on the
    // scripted server, for the start to come.
    void UseCable(orbu::test::ScriptedServer& server);
    // UseCable, then Start.
    void StartCable(orbu::test::ScriptedServer& server);
    // Creates the application, the main window (its FormCreate runs the first tick) and the dialog.
    void Start();
    // The application and the main window alone, as far as the program gets before it shows the
    // window: the tray icon is still held.
    void StartUntilShown();
    void Stop();

    // Handles messages until the condition holds or the deadline passes.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds within = std::chrono::seconds(10));
    void PumpFor(std::chrono::milliseconds span);
    // A real tick of the check timer.
    void Tick();
    // Runs a function from the message loop once the current handler waits (inside a pumped wait).
    void Later(std::function<void()> action, unsigned afterMs = 1);

    std::vector<RowText> Rows();
    TListItem* Row(const std::string& caption);
    // Selects a row as a click would.
    void SelectRow(const std::string& caption);
    // A real double click on the row, as the list receives it.
    void DoubleClickRow(const std::string& caption);
    void Click(TButton* button) { SendMessageA(button->Handle(), BM_CLICK, 0, 0); }
    void Click(TRadioButton* button) { SendMessageA(button->Handle(), BM_CLICK, 0, 0); }
    // Sets the current address as a detection would.
    void SetAddress(const std::string& address) { frmORBU->txtLocalIP->SetText(address); }
    // Cable/DSL detection answers this address (the resolver seam); "" = a failed lookup.
    void SetHostAddress(const std::string& address);

    orbu::test::TempFolder folder;
    std::string dir = folder.AnsiPath();
    std::string iniPath;
    double now = 46000.5;  // the clock the program sees
    std::vector<BoxCall> boxes;
    std::deque<int> answers;  // answers to the next boxes; IDOK when empty
    std::function<void(const BoxCall&)> onBox;
    std::string hostAddress = "10.0.0.1";
    int hostLookups = 0;   // Cable/DSL detections asked of the resolver seam

    // The notification area's requests, recorded instead of made, and the files the shell was
    // asked to open.
    std::vector<ShellRecord> shellCalls;
    std::vector<std::wstring> opened;
    // Balloons shown, as title and text, in order.
    std::vector<std::pair<std::string, std::string>> Balloons() const;
    // The last request that carried the icon's own record (not a balloon); nullptr when none.
    const TNotifyIconData* LastIconRecord() const;
    // The update log, in the test's folder; its text, empty when there is none.
    std::string logPath;
    std::string LogText(const std::string& path = {});
};

using namespace std::chrono_literals;
using orbu::test::Gate;
using orbu::test::HttpReply;
using orbu::test::Page;
using orbu::test::ScriptedServer;
using orbu::test::Step;

// The main window's caption, with the version CMake gives the program.
inline const std::string kCaption = "ORBU v" ORBU_VERSION_TEXT;

// The test run's Run value as the registry holds it, read from outside; "<absent>" when none.
std::wstring RunValue();

// A click on a button, for scripts that run without the fixture (a dialog's, a later action's).
inline void Press(TButton* button) { SendMessageA(button->Handle(), BM_CLICK, 0, 0); }

// Waits until the add-host dialog is shown modally, then runs the script on it.
void WhenDialogShown(std::function<void(TfrmAddHost*)> script);
// Cancels the add-host dialog when it is shown, and notes in shown that it was.
void CancelDialogWhenShown(bool& shown);

#pragma once
// One run of the real ORBU.exe in a folder of its own, beside a prepared ORBU.INI.
#include "platform/Win.h"

#include "IniReader.h"
#include "TempFolder.h"
#include "app/Version.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orbu::e2e {

using orbu::test::WindowsPath;

// The program under test, set once by main from the command line.
void SetProgramPath(const std::string& windowsPath);
const std::string& ProgramPath();

// The main window's caption, with the version CMake gives the program.
inline const std::string kCaption = "ORBU v" ORBU_VERSION_TEXT;

using orbu::test::IniReader;
using orbu::test::TempFolder;

class ProgramRun {
public:
    // Copies the program into folder, writes ini as ORBU.INI beside it and starts it there.
    ProgramRun(const TempFolder& folder, const std::string& ini);
    // The same, with something done between writing ORBU.INI and the start.
    ProgramRun(const TempFolder& folder, const std::string& ini, const std::function<void()>& beforeStart);
    // The same in a folder of any name (a foreign-named TempFolder's path); Ini() is not for such a run.
    ProgramRun(const std::wstring& folder, const std::string& ini);
    // Starts a program file that is there already, as a user starts it again, in its folder.
    struct StartAgain {};
    ProgramRun(StartAgain, const std::wstring& exe);
    ~ProgramRun();   // a program still running is terminated
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return FInfo.hProcess != nullptr; }
    DWORD Pid() const { return FInfo.dwProcessId; }
    HANDLE Process() const { return FInfo.hProcess; }
    HANDLE MainThread() const { return FInfo.hThread; }
    bool Running() const;
    bool WaitExit(std::chrono::milliseconds within) const;
    DWORD ExitCode() const;
    IniReader Ini() const { return IniReader(FIniPath); }

private:
    void Start(const std::wstring& exe);

    PROCESS_INFORMATION FInfo{};
    std::string FIniPath;
};

// The program's windows, found once it has come up (the main window within `start` of the
// launch, the application window within `step` after it).
struct ProgramWindows {
    HWND app = nullptr;
    HWND main = nullptr;
    HWND list = nullptr;
    HWND address = nullptr;   // the read-only address box on the panel

    static ProgramWindows Find(const ProgramRun& run, std::chrono::milliseconds start = std::chrono::seconds(60),
                               std::chrono::milliseconds step = std::chrono::seconds(20));
};

}  // namespace orbu::e2e

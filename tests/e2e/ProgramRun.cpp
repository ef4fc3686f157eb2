/*
 * Launches the program under test as a separate process in a prepared folder and finds its
 * windows. The path given to SetProgramPath is shared by the launches that copy the executable, so
 * it must be set before the first of them. The process handles from a launch serve the waiting and
 * exit-code calls until the destructor closes them. The window search needs only the process id of
 * a run.
 */
#include "ProgramRun.h"

#include "TempFolder.h"
#include "WindowDriver.h"
#include "platform/WideText.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orbu::e2e {

namespace {

std::string gProgram;

}  // namespace

void SetProgramPath(const std::string& windowsPath) { gProgram = windowsPath; }
const std::string& ProgramPath() { return gProgram; }

ProgramRun::ProgramRun(const TempFolder& folder, const std::string& ini) : ProgramRun(folder, ini, [] {}) {}

ProgramRun::ProgramRun(const TempFolder& folder, const std::string& ini, const std::function<void()>& beforeStart) {
    const std::string exe = folder.File("ORBU.exe");
    FIniPath = folder.File("ORBU.INI");
    if (!CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + ProgramPath() + " to " + exe);
    {
        // Binary mode keeps CRLF and UTF-16 bytes as given. The block closes the stream before
        // beforeStart runs, so that a callback can reopen the file with its own sharing mode.
        std::ofstream out(FIniPath, std::ios::binary | std::ios::trunc);
        out << ini;
        if (!out) throw std::runtime_error("cannot write " + FIniPath);
    }
    beforeStart();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.AnsiPath().c_str(),
                        &startup, &FInfo))
        throw std::runtime_error("cannot start " + exe + ", error " + std::to_string(GetLastError()));
}

// FIniPath stays empty on this path, so Ini() has no file to read.
ProgramRun::ProgramRun(const std::wstring& folder, const std::string& ini) {
    const std::wstring exe = folder + L"\\ORBU.exe";
    if (!CopyFileW(WideFromAnsi(ProgramPath()).c_str(), exe.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + ProgramPath() + " to " + Utf8FromWide(exe));
    orbu::test::WriteBytes(folder + L"\\ORBU.INI", ini);
    Start(exe);
}

ProgramRun::ProgramRun(StartAgain, const std::wstring& exe) { Start(exe); }

void ProgramRun::Start(const std::wstring& exe) {
    // The program's own folder becomes its working directory: C:\t\ORBU.exe gives C:\t.
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into this buffer, so it must be a modifiable string; the quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &FInfo))
        throw std::runtime_error("cannot start " + Utf8FromWide(exe) + ", error " + std::to_string(GetLastError()));
}

ProgramRun::~ProgramRun() {
    if (!FInfo.hProcess) return;
    if (Running()) {
        TerminateProcess(FInfo.hProcess, 99);
        // TerminateProcess returns before the process is gone, and its files stay in use until
        // then.
        WaitForSingleObject(FInfo.hProcess, 10000);
    }
    CloseHandle(FInfo.hThread);
    CloseHandle(FInfo.hProcess);
}

bool ProgramRun::Running() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

bool ProgramRun::WaitExit(std::chrono::milliseconds within) const {
    // 20s arrives as 20000; a count of -1 would turn into INFINITE.
    return WaitForSingleObject(FInfo.hProcess, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
}

DWORD ProgramRun::ExitCode() const {
    DWORD code = 0;
    // Gives STILL_ACTIVE (259) while the process runs, so wait for the exit first.
    GetExitCodeProcess(FInfo.hProcess, &code);
    return code;
}

ProgramWindows ProgramWindows::Find(const ProgramRun& run, std::chrono::milliseconds start,
                                    std::chrono::milliseconds step) {
    ProgramWindows w;
    w.main = WaitTopWindow(run.Pid(), "TfrmORBU", kCaption, start);
    w.app = WaitTopWindow(run.Pid(), "TApplication", std::nullopt, step);
    // After a timeout main is null, and list and address stay null too.
    if (w.main) {
        const auto lists = Children(w.main, "SysListView32");
        if (!lists.empty()) w.list = lists.front();
        for (HWND panel : Children(w.main, "TPanel"))
            for (HWND edit : Children(panel, "Edit"))
                if (!w.address) w.address = edit;
    }
    return w;
}

}  // namespace orbu::e2e

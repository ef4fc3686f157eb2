#pragma once
// One run of the real ORBU.exe in a folder of its own, beside a prepared ORBU.INI.
#include "platform/Win.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orbu::e2e {

// "/x/y" (the path ctest passes, as the Unix side sees it) to "Z:\x\y"; other paths unchanged.
std::string WindowsPath(const std::string& path);

// The program under test, set once by main from the command line.
void SetProgramPath(const std::string& windowsPath);
const std::string& ProgramPath();

// A fresh folder under the temp folder, removed with its files on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "\\" + name; }

private:
    std::string FPath;
};

// Reads of a settings file through the profile API, as any Windows tool would.
class IniFile {
public:
    explicit IniFile(std::string path) : FPath(std::move(path)) {}
    // The value, or the text "<absent>" when there is no such key.
    std::string Get(const std::string& section, const std::string& key) const;
    bool Has(const std::string& section, const std::string& key) const;
    std::vector<std::string> Sections() const;
    std::string Text() const;   // the whole file

private:
    std::string FPath;
};

class ProgramRun {
public:
    // Copies the program into folder, writes ini as ORBU.INI beside it and starts it there.
    ProgramRun(const TempFolder& folder, const std::string& ini);
    // The same, with something done between writing ORBU.INI and the start.
    ProgramRun(const TempFolder& folder, const std::string& ini, const std::function<void()>& beforeStart);
    ~ProgramRun();   // a program still running is terminated
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return FInfo.hProcess != nullptr; }
    DWORD Pid() const { return FInfo.dwProcessId; }
    HANDLE Process() const { return FInfo.hProcess; }
    bool Running() const;
    bool WaitExit(std::chrono::milliseconds within) const;
    DWORD ExitCode() const;
    IniFile Ini() const { return IniFile(FIniPath); }

private:
    PROCESS_INFORMATION FInfo{};
    std::string FIniPath;
};

}  // namespace orbu::e2e

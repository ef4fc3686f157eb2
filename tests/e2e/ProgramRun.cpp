#include "ProgramRun.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orbu::e2e {

namespace {

std::string gProgram;
std::atomic<unsigned> gFolderCount{0};

}  // namespace

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

void SetProgramPath(const std::string& windowsPath) { gProgram = windowsPath; }
const std::string& ProgramPath() { return gProgram; }

TempFolder::TempFolder() {
    char base[MAX_PATH] = {};
    if (!GetTempPathA(MAX_PATH, base)) throw std::runtime_error("GetTempPathA failed");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base) + "orbu-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(gFolderCount++);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temp folder");
}

TempFolder::~TempFolder() {
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA((FPath + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..") {
                SetFileAttributesA(File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(File(name).c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(FPath.c_str());
}

std::string IniFile::Get(const std::string& section, const std::string& key) const {
    std::string buffer(4096, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<absent>", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), FPath.c_str());
    buffer.resize(n);
    return buffer;
}

bool IniFile::Has(const std::string& section, const std::string& key) const { return Get(section, key) != "<absent>"; }

std::vector<std::string> IniFile::Sections() const {
    std::string buffer(32768, '\0');
    const DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), FPath.c_str());
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < n) {
        const std::size_t end = buffer.find('\0', start);
        if (end == start || end == std::string::npos) break;
        names.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string IniFile::Text() const {
    std::ifstream in(FPath, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

ProgramRun::ProgramRun(const TempFolder& folder, const std::string& ini) : ProgramRun(folder, ini, [] {}) {}

ProgramRun::ProgramRun(const TempFolder& folder, const std::string& ini, const std::function<void()>& beforeStart) {
    const std::string exe = folder.File("ORBU.exe");
    FIniPath = folder.File("ORBU.INI");
    if (!CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + ProgramPath() + " to " + exe);
    {
        std::ofstream out(FIniPath, std::ios::binary | std::ios::trunc);
        out << ini;
        if (!out) throw std::runtime_error("cannot write " + FIniPath);
    }
    beforeStart();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                        &startup, &FInfo))
        throw std::runtime_error("cannot start " + exe + ", error " + std::to_string(GetLastError()));
}

ProgramRun::~ProgramRun() {
    if (!FInfo.hProcess) return;
    if (Running()) {
        TerminateProcess(FInfo.hProcess, 99);
        WaitForSingleObject(FInfo.hProcess, 10000);
    }
    CloseHandle(FInfo.hThread);
    CloseHandle(FInfo.hProcess);
}

bool ProgramRun::Running() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

bool ProgramRun::WaitExit(std::chrono::milliseconds within) const {
    return WaitForSingleObject(FInfo.hProcess, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
}

DWORD ProgramRun::ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(FInfo.hProcess, &code);
    return code;
}

}  // namespace orbu::e2e

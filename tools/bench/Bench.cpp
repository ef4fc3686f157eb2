// make bench: the real ORBU.exe as a user runs it, measured from outside, beside its floors.
//
// The program runs from a folder of its own with its ORBU.INI (the LAN method, the update log at
// its default), against the local stand-in service in this process; its pace (the updates of a
// start's first tick, and those of a tick in the running program after a resume) is taken from the
// stand-in's receive times, its CPU and the Wine server's from /proc, and the
// files it opens from open-watch (natively beside Wine). Beside it, in the same run: the floor in
// turns (each bare request over a kept connection followed by one durable replacement of a file of
// the settings file's size), the bare client, the replacements alone, the program's own HTTP
// client, and a bare tray program (a window and a notification icon) started the same way.
// Times are the best of the rounds, as other programs share the machine; ratios are within the run,
// and the rounds of what a ratio compares are taken side by side (each round of the program's
// updates with a round of the floor right beside it, the programs' starts in turns), so that a
// slow or fast stretch of the machine falls on both sides; beside each ratio of bests, "paired"
// is the median of the rounds' own ratios.
// Not a test: it prints figures. "--in-process" runs the older breakdown: a tick of the real main
// window inside this process.
#include "StandIn.h"

#include "app/MainForm.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
#include "platform/ProgramFile.h"
#include "platform/WideText.h"
#include "platform/Win.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/net/IdHTTP.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "settings/IniFiles.h"
#include "settings/SettingsKeys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string TempDir() {
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base) + "orbu-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Whole days since 30 December 1899: recent enough that no time rule picks a host.
std::string Today() {
    SYSTEMTIME now, base{1899, 12, 0, 30, 0, 0, 0, 0};
    GetLocalTime(&now);
    FILETIME a, b;
    SystemTimeToFileTime(&now, &a);
    SystemTimeToFileTime(&base, &b);
    auto t = [](const FILETIME& f) { return (ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return std::to_string((t(a) - t(b)) / (24ull * 3600 * 10000000));
}

std::string HostKey(int i) { return "host" + std::to_string(100000 + i) + ".bench.example"; }

// The sections of n hosts, each up to date at address ip since today.
std::string HostSections(int n, const std::string& ip) {
    std::string text;
    const std::string today = Today();
    for (int i = 0; i < n; ++i) {
        const std::string key = HostKey(i);
        text += "[" + key + "]\r\naccount=acct" + std::to_string(i) + "\r\npassword=pw" + std::to_string(i) +
                "\r\nhostname=" + key.substr(0, key.find('.')) + "\r\ndomain=bench.example\r\nip=" + ip +
                "\r\nlasttry=" + today + "\r\nmessage=Host Now Points To " + ip + "\r\nupdated=1\r\n";
    }
    return text;
}

// A settings file of n hosts, each up to date at address ip; method as given.
std::string IniText(int n, const std::string& updateHost, const std::string& ip, const char* method,
                    bool log = true) {
    std::string text = "[config]\r\nupdatehost=" + updateHost + "\r\nechohost=127.0.0.1:1\r\nrbnmodem=0\r\n" +
                       std::string(method) + "=1\r\nupdatelog=" + (log ? "1" : "0") + "\r\n";
    return text + HostSections(n, ip);
}

// utime + stime of a Linux process, in seconds, read through Wine's view of /proc.
double UnixCpu(const std::string& pid) {
    std::ifstream in("Z:\\proc\\" + pid + "\\stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t pos = close + 2;
    while (pos < stat.size() && fields.size() < 15) {
        size_t sp = stat.find(' ', pos);
        fields.push_back(stat.substr(pos, sp - pos));
        if (sp == std::string::npos) break;
        pos = sp + 1;
    }
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / 100.0;  // clock ticks of 1/100 s
}

// The Wine server's CPU so far in seconds, to the nanosecond: the run time the scheduler keeps
// for each of its threads (it has one, which lives as long as the server). At 0.2-0.3 s over a
// minute of idle, one 10 ms step of UnixCpu is 3-5 % of the figure, and the idle target's
// verdict turned on three or four of them. Falls back to UnixCpu where the scheduler's figures
// cannot be read.
double ServerCpu(const std::string& pid) {
    const std::string tasks = "Z:\\proc\\" + pid + "\\task\\";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((tasks + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return UnixCpu(pid);
    double ns = 0;
    bool read = false;
    do {
        if (data.cFileName[0] == '.') continue;
        std::ifstream in(tasks + data.cFileName + "\\schedstat");
        double runNs = 0;
        if (in >> runNs) {
            ns += runNs;
            read = true;
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return read ? ns / 1e9 : UnixCpu(pid);
}

// The first Linux process, in Wine's view of /proc, whose id the test accepts; "" for none.
template <class Test>
std::string FindUnixProcess(Test test) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    std::string found;
    do {
        std::string pid = data.cFileName;
        if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos && test(pid)) found = pid;
    } while (found.empty() && FindNextFileA(find, &data));
    FindClose(find);
    return found;
}

// The Wine server of this prefix: the wineserver process whose environment names our prefix.
std::string FindWineServer() {
    char prefix[1024] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    const std::string mark = std::string("WINEPREFIX=") + prefix + '\0';
    return FindUnixProcess([&](const std::string& pid) {
        std::ifstream in("Z:\\proc\\" + pid + "\\comm");
        std::string comm;
        std::getline(in, comm);
        if (comm.rfind("wineserver", 0) != 0) return false;
        std::ifstream env("Z:\\proc\\" + pid + "\\environ", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
        return all.find(mark) != std::string::npos;
    });
}

double SelfCpu() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    auto t = [](const FILETIME& f) { return double((ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7; };
    return t(k) + t(u);
}

// The floor of the requests: the same n requests on one kept-alive connection, replies read by
// their Content-Length; afterEach (if any) runs after each reply and is timed with them.
double BareClient(int n, unsigned short port, const std::function<void()>& afterEach = {}) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = Clock::now();
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
    std::string buffer;
    char chunk[8192];
    for (int i = 0; i < n; ++i) {
        const std::string key = HostKey(i);
        std::string req = "GET /cgi-bin/cgi_updateip.exe?accountname=acct" + std::to_string(i) + "&password=pw" +
                          std::to_string(i) + "&hostname=" + key.substr(0, key.find('.')) +
                          "&domainname=bench.example&ipaddress=10.0.0.2 HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\n\r\n";
        send(s, req.data(), static_cast<int>(req.size()), 0);
        for (;;) {
            size_t headEnd = buffer.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t cl = buffer.find("Content-Length: ");
                size_t length = cl < headEnd ? std::stoul(buffer.substr(cl + 16)) : 0;
                if (buffer.size() >= headEnd + 4 + length) {
                    buffer.erase(0, headEnd + 4 + length);
                    break;
                }
            }
            int got = recv(s, chunk, sizeof chunk, 0);
            if (got <= 0) return -1;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        if (afterEach) afterEach();
    }
    const double took = Seconds(Clock::now() - start);
    closesocket(s);
    return took;
}

// The same n requests through the program's HTTP client (its anti-freeze on, as in the program),
// the part of a tick that is the client's.
double HttpClient(int n, unsigned short port) {
    TIdHTTP http;
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const std::string key = HostKey(i);
        try {
            http.Get({false, "127.0.0.1", port}, "/cgi-bin/cgi_updateip.exe?accountname=acct" +
                     std::to_string(i) + "&password=pw" + std::to_string(i) + "&hostname=" +
                     key.substr(0, key.find('.')) + "&domainname=bench.example&ipaddress=10.0.0.2");
        } catch (const std::exception&) {
            return -1;
        }
    }
    return Seconds(Clock::now() - start);
}

// One durable replacement: the full content to a temporary file, a flush, and the replace.
void ReplaceOnce(const std::string& file, const std::string& temp, const std::string& content) {
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
    MoveFileExA(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The floor of one replacement per update: n replacements back to back. With busy work before
// each (no network, no wait, nothing of the program; only the replacements timed), what the disk
// charges for a replacement that does not follow another at once, as every one of a tick follows
// a request.
double Replacements(int n, const std::string& dir, const std::string& content,
                    std::chrono::microseconds busy = std::chrono::microseconds(0)) {
    const std::string file = dir + "\\floor.ini", temp = dir + "\\floor.tmp";
    WriteFile(file, content);
    double took = 0;
    for (int i = 0; i < n; ++i) {
        const auto work = Clock::now();
        while (Clock::now() - work < busy) {
        }
        const auto start = Clock::now();
        ReplaceOnce(file, temp, content);
        took += Seconds(Clock::now() - start);
    }
    DeleteFileA(file.c_str());
    return took;
}

struct TickFigures {
    double update = 0;       // one tick updating all n
    unsigned updates = 0;    // requests the stand-in received in it
    double idleCpu = 0;      // per idle tick, this process
    double idleServer = 0;   // per idle tick, the Wine server
    unsigned idleLoads = 0;  // settings file reads in all idle ticks
    size_t fileSize = 0;
};

TickFigures Ticks(int n, const std::string& dir, const std::string& wineserver, bool log = true) {
    TickFigures f;
    orbu::standin::StandIn service;
    const std::string ini = dir + "\\ORBU.INI";
    const std::string text = IniText(n, service.UpdateHost(), "10.0.0.1", "rbncabledsl", log);
    f.fileSize = text.size();
    WriteFile(ini, text);
    // The program's files in dir: its settings there, and its log beside them.
    SetProgramFileForTest(WideFromAnsi(dir + "\\ORBU.exe"));
    std::string address = "10.0.0.1";
    SetHostResolverForTest([&]() -> std::optional<std::vector<std::string>> { return std::vector<std::string>{address}; });
    SetMessageBoxHandler([](HWND, const std::string& t, const std::string&, UINT) {
        std::printf("  box: %s\n", t.c_str());
        return IDOK;
    });

    new TApplication();
    TIdAntiFreeze::ProcessMessagesHook = [] {
        if (Application) Application->ProcessMessages();
    };
    Application->SetTitle("ORBU");
    Application->CreateForm(frmORBU);
    frmORBU->ShowTrayIcon();   // as the program does once the window is shown
    Application->CreateForm(frmAddHost);

    // The best of three ticks, each to a new address, so that every one updates all n.
    f.update = 1e9;
    for (int round = 0; round < 3; ++round) {
        address = "10.0.0." + std::to_string(2 + round);
        const size_t before = service.Count(orbu::standin::Endpoint::Update);
        const auto start = Clock::now();
        frmORBU->tmrGetIPTimer(nullptr);
        f.update = std::min(f.update, Seconds(Clock::now() - start));
        f.updates = static_cast<unsigned>(service.Count(orbu::standin::Endpoint::Update) - before);
    }

    // Idle: the same address, nothing to update.
    constexpr int kIdle = 300;
    const unsigned loads = frmORBU->Settings().LoadCount();
    const double cpu0 = SelfCpu(), srv0 = ServerCpu(wineserver);
    for (int i = 0; i < kIdle; ++i) frmORBU->tmrGetIPTimer(nullptr);
    f.idleCpu = (SelfCpu() - cpu0) / kIdle;
    f.idleServer = (ServerCpu(wineserver) - srv0) / kIdle;
    f.idleLoads = frmORBU->Settings().LoadCount() - loads;

    TComponent::Free(Application);
    frmORBU = nullptr;
    frmAddHost = nullptr;
    SetHostResolverForTest({});
    SetMessageBoxHandler({});
    SetProgramFileForTest(L"");
    DeleteFileA(ini.c_str());
    DeleteFileA((dir + "\\ORBU.log").c_str());
    return f;
}

// ---- the real program, from outside

// A settings file as a user of the LAN method has it: n hosts, each updated at address ip, the
// update log at its default (on).
std::string ProgramIni(int n, const orbu::standin::StandIn& service, const std::string& ip) {
    std::string text = "[config]\r\nupdatehost=" + service.UpdateHost() + "\r\nechohost=" + service.EchoHost() +
                       "\r\nrbnmodem=0\r\nrbncabledsl=0\r\nrbnlan=1\r\n";
    return text + HostSections(n, ip);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The Linux process of a Wine program of ours: Wine gives it the Windows path of its exe as its
// first argument. Wine 8 answers GetProcessTimes with the caller's own times whatever process
// the handle names, so another program's CPU is read from /proc, as the Wine server's is.
std::string UnixPidOf(const std::string& exe) {
    return FindUnixProcess([&](const std::string& pid) {
        std::ifstream in("Z:\\proc\\" + pid + "\\cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        return lstrcmpiA(first.c_str(), exe.c_str()) == 0;
    });
}

// Files opened in a folder of the work folder so far, as open-watch last wrote them; -1 when
// open-watch does not run.
long Opens(const std::string& countsFile, const std::string& folderName) {
    std::ifstream in(countsFile);
    if (!in) return -1;
    std::string name;
    unsigned long n = 0;
    while (in >> name >> n)
        if (name == folderName) return static_cast<long>(n);
    return 0;
}

struct Windows {
    DWORD pid;
    const char* mainClass;
    HWND main = nullptr, app = nullptr;
};
BOOL CALLBACK OnWindow(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<Windows*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != f->pid) return TRUE;
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == f->mainClass) f->main = w;
    if (std::string(cls) == "TApplication") f->app = w;
    return TRUE;
}

// The check timer's message-only window of the process: of its timer windows, the one whose
// WM_TIMER makes a tick (with the LAN method, an echo request); null when none does.
HWND CheckTimerWindow(DWORD pid, orbu::standin::StandIn& service) {
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, "TTimerWindow", nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, "TTimerWindow", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != pid) continue;
        const size_t before = service.Count(orbu::standin::Endpoint::Echo);
        DWORD_PTR result = 0;
        SendMessageTimeoutA(w, WM_TIMER, 1, 0, SMTO_NORMAL, 30000, &result);
        if (service.Count(orbu::standin::Endpoint::Echo) > before) return w;
    }
    return nullptr;
}

// One program of the benchmark in its own folder: ORBU.exe, or the bare tray program.
struct Program {
    std::string folderName;   // below the work folder
    std::string folder;
    std::string exe;
    const char* mainClass;
    bool orbu;
};

Program MakeProgram(const std::string& work, const std::string& folderName, const std::string& source,
                    const char* exeName, const char* mainClass, bool orbu) {
    Program p{folderName, work + "\\" + folderName, {}, mainClass, orbu};
    CreateDirectoryA(p.folder.c_str(), nullptr);
    p.exe = p.folder + "\\" + exeName;
    CopyFileA(source.c_str(), p.exe.c_str(), FALSE);
    return p;
}

class Running {
public:
    explicit Running(const Program& program) : FProgram(program) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string cmd = "\"" + program.exe + "\"";
        FStart = Clock::now();
        if (CreateProcessA(program.exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           program.folder.c_str(), &si, &FInfo))
            FStarted = true;
    }
    ~Running() {
        if (!FStarted) return;
        if (WaitForSingleObject(FInfo.hProcess, 0) != WAIT_OBJECT_0) {
            std::printf("  (%s did not end: terminated)\n", FProgram.exe.c_str());
            TerminateProcess(FInfo.hProcess, 1);
            WaitForSingleObject(FInfo.hProcess, 10000);
        }
        CloseHandle(FInfo.hThread);
        CloseHandle(FInfo.hProcess);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool Started() const { return FStarted; }
    // The program's CPU so far in seconds (all its threads, in 10 ms steps); -1 when its Linux
    // process is not found.
    double Cpu() {
        if (FUnixPid.empty()) FUnixPid = UnixPidOf(FProgram.exe);
        if (FUnixPid.empty()) {
            std::printf("  (no Linux process found for %s: its CPU is not counted)\n", FProgram.exe.c_str());
            return -1;
        }
        return UnixCpu(FUnixPid);
    }
    HANDLE Process() const { return FInfo.hProcess; }
    DWORD Pid() const { return FInfo.dwProcessId; }
    HWND Main() const { return FMain; }

    // Seconds from the launch until the main window has been shown (visible, or for ORBU already
    // minimised into the notification area by its first paint); -1 when it never was.
    double WaitShown(double within = 120) {
        Windows f{FInfo.dwProcessId, FProgram.mainClass};
        while (FStarted && Seconds(Clock::now() - FStart) < within) {
            f.main = f.app = nullptr;
            EnumWindows(&OnWindow, reinterpret_cast<LPARAM>(&f));
            if (f.main && (IsWindowVisible(f.main) || (f.app && IsIconic(f.app)))) {
                FMain = f.main;
                return Seconds(Clock::now() - FStart);
            }
            if (WaitForSingleObject(FInfo.hProcess, 1) == WAIT_OBJECT_0) break;
        }
        return -1;
    }

    // ORBU's window back from the notification area, as a double click on the tray icon does;
    // waits until it is visible and has had a moment to paint.
    bool Restore() {
        if (!FProgram.orbu) return FMain && IsWindowVisible(FMain);
        // The first paint minimises the window into the notification area; restore after it.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (IsWindowVisible(FMain) && Clock::now() < deadline) Sleep(10);
        constexpr UINT kTrayCallback = 32000;
        DWORD_PTR result = 0;
        SendMessageTimeoutA(FMain, kTrayCallback, 0, WM_LBUTTONDBLCLK, SMTO_NORMAL, 10000, &result);
        while (!IsWindowVisible(FMain) && Clock::now() < deadline) Sleep(10);
        Sleep(300);
        return IsWindowVisible(FMain);
    }

    // Seconds from asking the shown window to close until the process has ended: Exit of the tray
    // menu posts WM_CLOSE to the main window; the close box goes through WM_SYSCOMMAND.
    double End(bool closeBox) {
        const auto start = Clock::now();
        if (closeBox)
            PostMessageA(FMain, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            PostMessageA(FMain, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(FInfo.hProcess, 60000) != WAIT_OBJECT_0) return -1;
        return Seconds(Clock::now() - start);
    }

private:
    const Program& FProgram;
    PROCESS_INFORMATION FInfo{};
    bool FStarted = false;
    Clock::time_point FStart;
    HWND FMain = nullptr;
    std::string FUnixPid;
};

// Until the stand-in has had count update requests, looked at every 20 ms: a waiter woken by
// each request would cost the stand-in a round to the Wine server per request, which the floor's
// requests, watched by nobody, do not pay.
bool WaitForUpdates(const orbu::standin::StandIn& service, size_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    while (service.Count(orbu::standin::Endpoint::Update) < count) {
        if (Clock::now() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

// Every host's record of the new address landed, and no more requests than hosts were sent since
// before; a round where either fails does not count.
bool AllRecorded(const std::string& ini, const std::string& ip, int n, size_t sent, const char* when) {
    const size_t recorded = CountOf(ReadAll(ini), "\r\nip=" + ip + "\r\n");
    if (recorded == static_cast<size_t>(n) && sent == static_cast<size_t>(n)) return true;
    std::printf("  (%d hosts%s: %zu requests, %zu records of the new address)\n", n, when, sent, recorded);
    return false;
}

// N hosts whose address changed: the program's first tick updates them all. Seconds from the
// first update request to the N-th, as the stand-in received them; -1 when they did not all come.
double ProgramUpdates(const Program& program, int n, orbu::standin::StandIn& service,
                      const std::function<void()>& beforeLaunch) {
    const std::string ini = program.folder + "\\ORBU.INI";
    WriteFile(ini, ProgramIni(n, service, "10.0.0.1"));
    DeleteFileA((program.folder + "\\ORBU.log").c_str());
    service.SetEchoIp("10.0.0.2");
    beforeLaunch();
    const size_t before = service.Count(orbu::standin::Endpoint::Update);
    double span = -1;
    {
        Running run(program);
        if (!run.Started()) return -1;
        if (WaitForUpdates(service, before + n)) {
            const auto requests = service.Requests(orbu::standin::Endpoint::Update);
            span = Seconds(requests[before + n - 1].received - requests[before].received);
        }
        if (run.WaitShown() >= 0) run.End(false);
    }
    return AllRecorded(ini, "10.0.0.2", n, service.Count(orbu::standin::Endpoint::Update) - before, "") ? span : -1;
}

// The CPU of a round of updates, in seconds: the process that sends them (the program, or for
// the floor this one), this process (the stand-in serves both from here; for the floor the
// client and the replacements too) and the Wine server, through which every socket and file
// call of a Wine process goes.
struct RoundCpu {
    double program = 0, bench = 0, server = 0;
};

// N hosts whose address changes while the program runs: started with every host up to date, in
// the notification area and settled, the echo endpoint then answers a new address and the
// window is told the machine has resumed, as after sleep; a second later the program's own tick
// updates them all. Seconds from the first update request to the N-th; -1 when they did not all
// come.
double RunningUpdates(const Program& program, int n, orbu::standin::StandIn& service, const std::string& wineserver,
                      RoundCpu& cpu, const std::function<void()>& afterUpdates) {
    const std::string ini = program.folder + "\\ORBU.INI";
    WriteFile(ini, ProgramIni(n, service, "10.0.0.2"));
    DeleteFileA((program.folder + "\\ORBU.log").c_str());
    service.SetEchoIp("10.0.0.2");
    double span = -1;
    size_t before = 0, sent = 0;
    {
        Running run(program);
        if (!run.Started() || run.WaitShown() < 0) return -1;
        Sleep(3000);  // the start's own work is over (the first paint sent the window to the tray)
        service.SetEchoIp("10.0.0.3");
        before = service.Count(orbu::standin::Endpoint::Update);
        const double program0 = run.Cpu(), bench0 = SelfCpu(), server0 = ServerCpu(wineserver);
        PostMessageA(run.Main(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        if (WaitForUpdates(service, before + n)) {
            const auto requests = service.Requests(orbu::standin::Endpoint::Update);
            span = Seconds(requests[before + n - 1].received - requests[before].received);
        }
        Sleep(200);  // the tick's end: the last record, the log, the tray state
        cpu = {run.Cpu() - program0, SelfCpu() - bench0, ServerCpu(wineserver) - server0};
        sent = service.Count(orbu::standin::Endpoint::Update) - before;
        afterUpdates();   // the program idles in the notification area meanwhile
        run.End(false);
    }
    return AllRecorded(ini, "10.0.0.3", n, sent, ", running") ? span : -1;
}

struct LifeFigures {
    double start = 1e9;      // launch to the window shown, best of the rounds
    std::vector<double> starts;  // every round's in the order of the rounds, -1 for one with no window
    double exitMenu = 1e9;   // Exit to the end of the process, best
    double exitClose = 1e9;  // the close box to the end of the process, best
    bool saved = true;       // the window settings were in the file after every end
    double idleServer = 0;   // the Wine server's CPU over the idle period, seconds
    double idleProgram = 0;  // the program's CPU over the idle period, seconds
    long idleOpens = -1;     // files opened in the program's folder over the idle period
    double tickCpu = 0;      // program CPU per idle tick, seconds
    long tickOpens = -1;     // files opened in all idle ticks
    int ticks = 0;
};

// One round of a program's life: its start, for the first round an idle period and idle ticks
// (ORBU only), and its end, by Exit in even rounds and the close box in odd ones. ORBU's hosts
// are up to date: nothing to update. The programs' rounds are taken in turns (LifeRounds), so
// that each program's best comes from the same stretch of the machine's time.
void LifeRound(const Program& program, int n, orbu::standin::StandIn& service, const std::string& wineserver,
               const std::string& countsFile, int idleSeconds, int round, bool idle, LifeFigures& f) {
    const std::string ini = program.folder + "\\ORBU.INI";
    service.SetEchoIp("10.0.0.2");
    if (program.orbu) WriteFile(ini, ProgramIni(n, service, "10.0.0.2"));
    Running run(program);
    const double shown = run.WaitShown();
    f.starts.push_back(shown);
    if (shown < 0) {
        std::printf("  (%s: no window)\n", program.exe.c_str());
        return;
    }
    f.start = std::min(f.start, shown);
    if (round == 0 && idle) {
        Sleep(5000);   // whatever the start left to do settles (hiding a window costs Wine 2 s here)
        const long opens0 = Opens(countsFile, program.folderName);
        const double srv0 = ServerCpu(wineserver), cpu0 = run.Cpu();
        Sleep(static_cast<DWORD>(idleSeconds) * 1000);
        f.idleServer = ServerCpu(wineserver) - srv0;
        f.idleProgram = run.Cpu() - cpu0;
        Sleep(300);    // open-watch writes its counts ten times a second
        const long opens1 = Opens(countsFile, program.folderName);
        f.idleOpens = opens0 < 0 || opens1 < 0 ? -1 : opens1 - opens0;
        if (HWND timer = program.orbu ? CheckTimerWindow(run.Pid(), service) : nullptr) {
            // Ticks with nothing to update, each a real WM_TIMER that returns when the tick has.
            constexpr int kTicks = 200;   // the counter moves in 10 ms steps
            const double before = run.Cpu();
            for (int i = 0; i < kTicks; ++i) {
                DWORD_PTR result = 0;
                if (SendMessageTimeoutA(timer, WM_TIMER, 1, 0, SMTO_NORMAL, 30000, &result)) ++f.ticks;
            }
            f.tickCpu = f.ticks ? (run.Cpu() - before) / f.ticks : 0;
            Sleep(300);
            const long opens2 = Opens(countsFile, program.folderName);
            f.tickOpens = opens1 < 0 || opens2 < 0 ? -1 : opens2 - opens1;
        }
    }
    if (!run.Restore()) std::printf("  (%s: window not restored)\n", program.exe.c_str());
    const bool closeBox = round % 2 == 1;
    const double took = run.End(closeBox);
    if (took >= 0) (closeBox ? f.exitClose : f.exitMenu) = std::min(closeBox ? f.exitClose : f.exitMenu, took);
    if (program.orbu && ReadAll(ini).find("\r\nfrmwidth=") == std::string::npos) f.saved = false;
}

struct LifeProgram {
    const Program* program;
    int hosts;
    bool idle;
    LifeFigures figures;
};

// Every program's rounds in turns: round r of each before round r + 1 of any.
void LifeRounds(std::vector<LifeProgram>& programs, orbu::standin::StandIn& service, const std::string& wineserver,
                const std::string& countsFile, int idleSeconds, int rounds) {
    for (int round = 0; round < rounds; ++round)
        for (LifeProgram& p : programs) {
            LifeRound(*p.program, p.hosts, service, wineserver, countsFile, idleSeconds, round, p.idle, p.figures);
            std::fflush(stdout);
        }
    for (LifeProgram& p : programs)
        if (p.program->orbu) DeleteFileA((p.program->folder + "\\ORBU.INI").c_str());
}

struct Floors {
    double turns = 1e9;       // first to N-th request received, each request after the last replacement
    double turnsTotal = 1e9;  // the whole of it, the last replacement included
    double bare = 1e9, client = 1e9, replace = 1e9;
    RoundCpu turnsCpu;        // of the round with the best turns
};

// One round of the floor in turns: its span from the first request to the n-th as the stand-in
// received them (-1 when they did not all come), the whole of it, and its CPU.
struct TurnsRound {
    double span = -1, total = -1;
    RoundCpu cpu;
};

TurnsRound FloorTurns(int n, orbu::standin::StandIn& service, const std::string& dir, size_t fileSize,
                      const std::string& wineserver) {
    TurnsRound r;
    const std::string content(fileSize, 'x');
    const std::string file = dir + "\\floor.ini", temp = dir + "\\floor.tmp";
    WriteFile(file, content);
    const size_t before = service.Count(orbu::standin::Endpoint::Update);
    const double bench0 = SelfCpu(), server0 = ServerCpu(wineserver);
    const double total = BareClient(n, service.UpdatePort(), [&] { ReplaceOnce(file, temp, content); });
    const double bench1 = SelfCpu(), server1 = ServerCpu(wineserver);
    const auto requests = service.Requests(orbu::standin::Endpoint::Update);
    if (total > 0 && requests.size() >= before + n) {
        r.total = total;
        r.span = Seconds(requests[before + n - 1].received - requests[before].received);
        r.cpu = {bench1 - bench0, 0, server1 - server0};
    }
    DeleteFileA(file.c_str());
    return r;
}

// Keeps the round with the best span in turns, and the best whole.
void KeepBest(Floors& best, const TurnsRound& round) {
    if (round.span < 0) return;
    if (round.span < best.turns) {
        best.turns = round.span;
        best.turnsCpu = round.cpu;
    }
    best.turnsTotal = std::min(best.turnsTotal, round.total);
}

// The floor's parts (the bare client, the program's client, the replacements alone), and with
// turns its rounds in turns too.
Floors MeasureFloors(int n, orbu::standin::StandIn& service, const std::string& dir, size_t fileSize,
                     const std::string& wineserver, int rounds = 3, bool turns = true) {
    Floors f;
    const std::string content(fileSize, 'x');
    for (int round = 0; round < rounds; ++round) {
        f.bare = std::min(f.bare, BareClient(n, service.UpdatePort()));
        f.client = std::min(f.client, HttpClient(n, service.UpdatePort()));
        f.replace = std::min(f.replace, Replacements(n, dir, content));
        if (turns) KeepBest(f, FloorTurns(n, service, dir, fileSize, wineserver));
    }
    return f;
}

// The best of two sets of floor rounds.
void KeepBest(Floors& best, const Floors& round) {
    if (round.turns < best.turns) {
        best.turns = round.turns;
        best.turnsCpu = round.turnsCpu;
    }
    best.turnsTotal = std::min(best.turnsTotal, round.turnsTotal);
    best.bare = std::min(best.bare, round.bare);
    best.client = std::min(best.client, round.client);
    best.replace = std::min(best.replace, round.replace);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The median over the rounds of one program's start over the other's in the same turn of the
// rounds, as the updates' "paired": a best over a best may take the two from different stretches
// of the machine's time.
double PairedStarts(const LifeFigures& program, const LifeFigures& floor) {
    std::vector<double> ratios;
    for (size_t r = 0; r < program.starts.size() && r < floor.starts.size(); ++r)
        if (program.starts[r] > 0 && floor.starts[r] > 0) ratios.push_back(program.starts[r] / floor.starts[r]);
    return Median(ratios);
}

// The median of the starts that showed a window.
double MedianStart(const LifeFigures& f) {
    std::vector<double> shown;
    for (double t : f.starts)
        if (t > 0) shown.push_back(t);
    return Median(shown);
}

// The older breakdown: one tick of the real main window inside this process (Cable/DSL, the
// address answered in-process), its requests, and the idle tick, beside the bare floors.
int InProcess() {
    const std::string dir = TempDir();
    const std::string wineserver = FindWineServer();
    const int sizes[] = {20, 200, 800};
    std::printf("%-6s %9s %8s %12s %14s %22s\n", "hosts", "file KB", "tick s", "(requests)", "floor turns s",
                "idle tick ms (reads)");
    for (const int n : sizes) {
        const TickFigures t = Ticks(n, dir, wineserver);
        orbu::standin::StandIn service;
        const Floors f = MeasureFloors(n, service, dir, t.fileSize, wineserver);
        std::printf("%-6d %9.1f %8.3f %12u %14.3f %16.3f (%u)\n", n, t.fileSize / 1024.0, t.update, t.updates,
                    f.turnsTotal, 1000 * (t.idleCpu + t.idleServer), t.idleLoads);
    }
    RemoveDirectoryA(dir.c_str());
    return 0;
}

std::string WinePath(std::string unixPath) {
    if (unixPath.empty() || unixPath[0] != '/') return unixPath;
    std::replace(unixPath.begin(), unixPath.end(), '/', '\\');
    return "Z:" + unixPath;
}

const char* Verdict(bool ok) { return ok ? "met" : "MISSED"; }

// Rounds of each kind, their best taken. A start's spread here is 10-40 ms around a floor of
// about 0.1 s, and a stretch of the machine can slow whole rounds of updates, so that a best of
// few rounds moves from run to run by more than a target's margin: more rounds bring each best
// nearer the floor that the program and its comparison share.
constexpr int kUpdateRounds = 5;
constexpr int kLifeRounds = 12;

}  // namespace

int main(int argc, char** argv) {
    GetIPUnitInitialize();
    if (argc > 1 && std::string(argv[1]) == "--in-process") {
        const int rc = InProcess();
        GetIPUnitFinalize();
        return rc;
    }
    if (argc < 4) {
        std::printf("usage: orbu-bench <ORBU.exe> <bare-tray.exe> <work folder> [open counts file] [idle seconds]\n"
                    "       orbu-bench --in-process\n");
        return 2;
    }
    const std::string orbuExe = argv[1], bareExe = argv[2], work = WinePath(argv[3]);
    const std::string countsFile = argc > 4 ? WinePath(argv[4]) : std::string();
    const int idleSeconds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 60;
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string wineserver = FindWineServer();
    if (wineserver.empty()) std::printf("(no Wine server found: its CPU is not counted)\n");

    // Kept connections idle for 2 s are closed, as services do: the stand-in's own wake-ups for
    // a kept connection are not the program's idle cost.
    orbu::standin::Options options;
    options.keepAliveIdleMs = 2000;
    orbu::standin::StandIn service(options);
    const int sizes[] = {20, 200, 800};
    double updates[3], running[3];
    RoundCpu runningCpu[3];
    // The floor in turns measured right beside each round of the program's: just before a start's
    // launch, and just after the running program's updates while it idles in the notification
    // area. The machine runs whole rounds at one of its speeds for seconds at a time (every step
    // of a slow round, the program's and the floor's alike, about a third slower), so a floor
    // taken a program's start and end away may fall on the other speed.
    Floors startFloor[3], runningFloor[3], parts[3];
    std::vector<double> startPairs[3], runningPairs[3];   // program / floor beside it, per round
    size_t fileSize[3];
    for (int i = 0; i < 3; ++i) {
        const int n = sizes[i];
        const Program orbu = MakeProgram(work, "orbu" + std::to_string(n), orbuExe, "ORBU.exe", "TfrmORBU", true);
        fileSize[i] = ProgramIni(n, service, "10.0.0.2").size();
        updates[i] = 1e9;
        running[i] = 1e9;
        for (int round = 0; round < kUpdateRounds; ++round) {
            TurnsRound before;
            const double span = ProgramUpdates(orbu, n, service,
                                               [&] { before = FloorTurns(n, service, work, fileSize[i], wineserver); });
            KeepBest(startFloor[i], before);
            if (span >= 0) updates[i] = std::min(updates[i], span);
            if (span >= 0 && before.span > 0) startPairs[i].push_back(span / before.span);
            RoundCpu cpu;
            TurnsRound after;
            const double later = RunningUpdates(orbu, n, service, wineserver, cpu,
                                                [&] { after = FloorTurns(n, service, work, fileSize[i], wineserver); });
            KeepBest(runningFloor[i], after);
            if (later >= 0 && later < running[i]) {
                running[i] = later;
                runningCpu[i] = cpu;
            }
            if (later >= 0 && after.span > 0) runningPairs[i].push_back(later / after.span);
            KeepBest(parts[i], MeasureFloors(n, service, work, fileSize[i], wineserver, 1, false));
        }
        std::printf("%d hosts: updates at the start %.3f s (floor beside %.3f s), in the running program %.3f s (floor "
                    "beside %.3f s)\n", n, updates[i], startFloor[i].turns, running[i], runningFloor[i].turns);
        std::fflush(stdout);
    }

    const Program bare = MakeProgram(work, "bare", bareExe, "bare-tray.exe", "TBareTray", false);
    const Program orbu20 = MakeProgram(work, "life20", orbuExe, "ORBU.exe", "TfrmORBU", true);
    const Program orbu800 = MakeProgram(work, "life800", orbuExe, "ORBU.exe", "TfrmORBU", true);
    // Beside them, started the same way, the bare program with the common controls loaded as
    // ORBU.exe loads them: what that library alone costs a start. No target; no idle period.
    const std::string bareCcExe = bareExe.substr(0, bareExe.size() - 4) + "-cc.exe";
    const bool haveBareCc = GetFileAttributesA(bareCcExe.c_str()) != INVALID_FILE_ATTRIBUTES;
    const Program bareCc = MakeProgram(work, "bare-cc", haveBareCc ? bareCcExe : bareExe, "bare-tray.exe", "TBareTray", false);
    std::vector<LifeProgram> lives{{&bare, 0, true, {}}, {&orbu20, 20, true, {}}, {&orbu800, 800, true, {}}};
    if (haveBareCc) lives.push_back({&bareCc, 0, false, {}});
    LifeRounds(lives, service, wineserver, countsFile, idleSeconds, kLifeRounds);
    const LifeFigures& lifeBare = lives[0].figures;
    const LifeFigures& life20 = lives[1].figures;
    const LifeFigures& life800 = lives[2].figures;
    const LifeFigures lifeBareCc = haveBareCc ? lives[3].figures : LifeFigures{};
    GetIPUnitFinalize();

    std::printf("\nupdates: the first to the N-th update request as the stand-in received them (best of %d); at the\n"
                "first tick of a start, and in the running program (a resume, then its own tick); each beside the\n"
                "floor in turns measured right before the start, or right after the running program's updates\n"
                "(best of as many); \"paired\": the median over the rounds of the program's / the floor beside it\n",
                kUpdateRounds);
    std::printf("%-6s %8s %9s %8s %8s %7s %9s %8s %8s %7s %8s %9s %9s %10s\n", "hosts", "file KB", "start s",
                "floor s", "x floor", "paired", "running s", "floor s", "x floor", "paired", "bare s", "client s",
                "replace s", "whole s");
    for (int i = 0; i < 3; ++i)
        std::printf("%-6d %8.1f %9.3f %8.3f %8.2f %7.2f %9.3f %8.3f %8.2f %7.2f %8.3f %9.3f %9.3f %10.3f\n", sizes[i],
                    fileSize[i] / 1024.0, updates[i], startFloor[i].turns, updates[i] / startFloor[i].turns,
                    Median(startPairs[i]), running[i], runningFloor[i].turns, running[i] / runningFloor[i].turns,
                    Median(runningPairs[i]), parts[i].bare, parts[i].client, parts[i].replace,
                    std::min(startFloor[i].turnsTotal, runningFloor[i].turnsTotal));
    std::printf("\nCPU per update in ms, in the running program's round and the floor's round beside it with the best\n"
                "times\n"
                "(the program's and the benchmark's counters in 10 ms steps, the Wine server's to the nanosecond;\n"
                "the stand-in runs in the benchmark's process, and so do the floor's client and replacements)\n");
    std::printf("%-6s %9s %9s %12s %21s %12s\n", "hosts", "program", "stand-in", "Wine server",
                "floor: bench process", "Wine server");
    for (int i = 0; i < 3; ++i) {
        const double per = 1000.0 / sizes[i];
        std::printf("%-6d %9.3f %9.3f %12.3f %21.3f %12.3f\n", sizes[i], runningCpu[i].program * per,
                    runningCpu[i].bench * per, runningCpu[i].server * per, runningFloor[i].turnsCpu.program * per,
                    runningFloor[i].turnsCpu.server * per);
    }

    auto life = [&](const char* name, const LifeFigures& f) {
        std::printf("%-14s %8.3f %8.3f %8.3f %8.3f %6s %12.3f %12.3f %8ld", name, f.start, MedianStart(f), f.exitMenu,
                    f.exitClose, f.saved ? "yes" : "NO", f.idleServer, f.idleProgram, f.idleOpens);
        if (f.ticks) std::printf(" %10.3f (%d ticks, %ld opens)", 1000 * f.tickCpu, f.ticks, f.tickOpens);
        std::printf("\n");
    };
    std::printf("\nstart, idle and end (start and ends best of %d, the programs' rounds in turns, the starts' median\n"
                "beside; idle over %d s after the start)\n", kLifeRounds, idleSeconds);
    std::printf("%-14s %8s %8s %8s %8s %6s %12s %12s %8s %10s\n", "program", "start s", "median", "Exit s", "close s",
                "saved", "server CPU s", "prog CPU s", "opens", "tick ms");
    life("bare tray", lifeBare);
    if (lifeBareCc.start < 1e9)
        std::printf("%-14s %8.3f %8.3f %8.3f %8.3f   (start and ends only)\n", "bare + comctl", lifeBareCc.start,
                    MedianStart(lifeBareCc), lifeBareCc.exitMenu, lifeBareCc.exitClose);
    life("ORBU 20", life20);
    life("ORBU 800", life800);

    std::printf("\ntargets, in this run:\n");
    for (const double* figures : {updates, running}) {
        const bool atStart = figures == updates;
        const char* when = atStart ? "at a start" : "running   ";
        const Floors* floors = atStart ? startFloor : runningFloor;
        const double r1 = figures[1] / floors[1].turns;
        std::printf("  200 updates %s / floor in turns    = %.3f / %.3f = %.2f  (<= 1.2)  %s  (paired %.2f)\n", when,
                    figures[1], floors[1].turns, r1, Verdict(r1 <= 1.2), Median(atStart ? startPairs[1] : runningPairs[1]));
    }
    for (const double* figures : {updates, running}) {
        const bool atStart = figures == updates;
        const char* when = atStart ? "at a start" : "running   ";
        const Floors* floors = atStart ? startFloor : runningFloor;
        const double perUpdateFloor = (floors[2].turns / 799) / (floors[0].turns / 19);
        const double perUpdateProgram = (figures[2] / 799) / (figures[0] / 19);
        const double r2 = perUpdateProgram / perUpdateFloor;
        std::printf("  per update 800/20 %s: ORBU %.2f, floor %.2f -> %.2f  (<= 1.2)  %s\n", when, perUpdateProgram,
                    perUpdateFloor, r2, Verdict(r2 <= 1.2));
    }
    for (const auto* p : {&life20, &life800}) {
        const int n = p == &life20 ? 20 : 800;
        const double rs = p->start / lifeBare.start;
        std::printf("  start to window, %3d hosts / bare          = %.3f / %.3f = %.2f  (<= 1.3)  %s  (paired %.2f)\n", n,
                    p->start, lifeBare.start, rs, Verdict(rs <= 1.3), PairedStarts(*p, lifeBare));
    }
    if (lifeBareCc.start < 1e9)
        std::printf("  (for comparison, no target: the common controls alone, bare + comctl / bare = %.3f / %.3f = %.2f)\n",
                    lifeBareCc.start, lifeBare.start, lifeBareCc.start / lifeBare.start);
    if (lifeBareCc.start < 1e9 && life20.start < 1e9 && life800.start < 1e9)
        std::printf("  (no target: what is ORBU's own beyond them, ORBU / bare + comctl = %.2f with 20 hosts, %.2f with 800)\n",
                    life20.start / lifeBareCc.start, life800.start / lifeBareCc.start);
    for (const auto* p : {&life20, &life800}) {
        const int n = p == &life20 ? 20 : 800;
        const double dm = p->exitMenu - lifeBare.exitMenu, dc = p->exitClose - lifeBare.exitClose;
        std::printf("  Exit, %3d hosts - bare                     = %+.3f s, close box %+.3f s, saved %s  (<= 0.5 s)  %s\n",
                    n, dm, dc, p->saved ? "yes" : "no", Verdict(dm <= 0.5 && dc <= 0.5 && p->saved));
    }
    for (const auto* p : {&life20, &life800}) {
        const int n = p == &life20 ? 20 : 800;
        const bool none = p->tickOpens == 0 && p->idleOpens == 0;
        std::printf("  idle tick, %3d hosts                       = %.3f ms CPU, %ld files opened  (<= 2 ms, none)  %s\n",
                    n, 1000 * p->tickCpu, p->tickOpens + p->idleOpens, Verdict(p->ticks > 0 && p->tickCpu <= 0.002 && none));
    }
    for (const auto* p : {&life20, &life800}) {
        const int n = p == &life20 ? 20 : 800;
        const double rw = lifeBare.idleServer > 0 ? p->idleServer / lifeBare.idleServer : 0;
        std::printf("  Wine server over %d s idle, %3d hosts / bare = %.3f / %.3f = %.2f  (<= 1.1)  %s\n", idleSeconds,
                    n, p->idleServer, lifeBare.idleServer, rw, Verdict(lifeBare.idleServer > 0 && rw <= 1.1));
    }
    return 0;
}

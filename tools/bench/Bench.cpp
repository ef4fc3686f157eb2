// make bench: ORBU's settings-heavy paths beside their floors, in one run, as ratios.
//
// For N hosts: one tick that updates all N against the local stand-in (the real main window, in
// this process), the same N requests by a bare client on one kept-alive connection, and N
// durable replacements of a file of the settings file's size; the idle tick (nothing to update):
// CPU of this process and of the Wine server, and whether the settings file was read; and the
// start of the real ORBU.exe until its window is shown. Every time is the best of three runs, as
// other programs share the machine. Not a test: it prints figures.
#include "StandIn.h"

#include "app/MainForm.h"
#include "detect/GetIPUnit.h"
#include "dialogs/AddHostForm.h"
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

// A settings file of n hosts, each up to date at address ip; method as given.
std::string IniText(int n, const std::string& updateHost, const std::string& ip, const char* method,
                    bool log = true) {
    std::string text = "[config]\r\nupdatehost=" + updateHost + "\r\nechohost=127.0.0.1:1\r\nrbnmodem=0\r\n" +
                       std::string(method) + "=1\r\nupdatelog=" + (log ? "1" : "0") + "\r\n";
    const std::string today = Today();
    for (int i = 0; i < n; ++i) {
        const std::string key = HostKey(i);
        text += "[" + key + "]\r\naccount=acct" + std::to_string(i) + "\r\npassword=pw" + std::to_string(i) +
                "\r\nhostname=" + key.substr(0, key.find('.')) + "\r\ndomain=bench.example\r\nip=" + ip +
                "\r\nlasttry=" + today + "\r\nmessage=Host Now Points To " + ip + "\r\nupdated=1\r\n";
    }
    return text;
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

// The Wine server of this prefix: the wineserver process whose environment names our prefix.
std::string FindWineServer() {
    char prefix[1024] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    const std::string mark = std::string("WINEPREFIX=") + prefix + '\0';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    std::string found;
    do {
        std::string pid = data.cFileName;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in("Z:\\proc\\" + pid + "\\comm");
        std::string comm;
        std::getline(in, comm);
        if (comm.rfind("wineserver", 0) != 0) continue;
        std::ifstream env("Z:\\proc\\" + pid + "\\environ", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
        if (all.find(mark) != std::string::npos) found = pid;
    } while (found.empty() && FindNextFileA(find, &data));
    FindClose(find);
    return found;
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

// Both floors in the order a tick does them: each bare request followed by one replacement.
// Nothing of the program runs in it; what it costs beyond the two floors apart is what this
// machine charges for taking turns between the network and the disk.
double Interleaved(int n, unsigned short port, const std::string& dir, const std::string& content) {
    const std::string file = dir + "\\floor.ini", temp = dir + "\\floor.tmp";
    WriteFile(file, content);
    const double took = BareClient(n, port, [&] { ReplaceOnce(file, temp, content); });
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
    settings::SetSettingsFileForTest(ini);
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
    const double cpu0 = SelfCpu(), srv0 = UnixCpu(wineserver);
    for (int i = 0; i < kIdle; ++i) frmORBU->tmrGetIPTimer(nullptr);
    f.idleCpu = (SelfCpu() - cpu0) / kIdle;
    f.idleServer = (UnixCpu(wineserver) - srv0) / kIdle;
    f.idleLoads = frmORBU->Settings().LoadCount() - loads;

    TComponent::Free(Application);
    frmORBU = nullptr;
    frmAddHost = nullptr;
    SetHostResolverForTest({});
    SetMessageBoxHandler({});
    settings::SetSettingsFileForTest("");
    DeleteFileA(ini.c_str());
    return f;
}

struct FindMain {
    DWORD pid;
    HWND main = nullptr, app = nullptr;
};
BOOL CALLBACK OnWindow(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<FindMain*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != f->pid) return TRUE;
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == "TfrmORBU") f->main = w;
    if (std::string(cls) == "TApplication") f->app = w;
    return TRUE;
}

// The real program's start until its window has been shown (visible, or already minimised
// into the notification area by its first paint); the best of three.
double StartUp(int n, const std::string& dir, const std::string& program) {
    const std::string folder = dir + "\\start" + std::to_string(n);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exe = folder + "\\ORBU.exe";
    CopyFileA(program.c_str(), exe.c_str(), FALSE);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        WriteFile(folder + "\\ORBU.INI", IniText(n, "127.0.0.1:1", "127.0.0.1", "rbnmodem"));
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string cmd = "\"" + exe + "\"";
        const auto start = Clock::now();
        if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
            return -1;
        FindMain f{pi.dwProcessId};
        double took = -1;
        while (Seconds(Clock::now() - start) < 60) {
            f.main = f.app = nullptr;
            EnumWindows(&OnWindow, reinterpret_cast<LPARAM>(&f));
            if (f.main && (IsWindowVisible(f.main) || (f.app && IsIconic(f.app)))) {
                took = Seconds(Clock::now() - start);
                break;
            }
            Sleep(1);
        }
        if (f.main) PostMessageA(f.main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (took >= 0) best = std::min(best, took);
    }
    DeleteFileA((folder + "\\ORBU.INI").c_str());
    DeleteFileA(exe.c_str());
    RemoveDirectoryA(folder.c_str());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: orbu-bench <ORBU.exe>\n");
        return 2;
    }
    GetIPUnitInitialize();
    if (argc > 2 && std::string(argv[2]) == "--client") {
        // Only the HTTP client beside the bare client, 200 requests, the best of five.
        orbu::standin::StandIn service;
        double bareBest = 1e9, clientBest = 1e9;
        for (int round = 0; round < 5; ++round) {
            bareBest = std::min(bareBest, BareClient(200, service.UpdatePort()));
            clientBest = std::min(clientBest, HttpClient(200, service.UpdatePort()));
        }
        std::printf("200 requests: bare %.3f s, HTTP client %.3f s (%.2f x)\n", bareBest, clientBest,
                    clientBest / bareBest);
        GetIPUnitFinalize();
        return 0;
    }
    const std::string dir = TempDir();
    const std::string wineserver = FindWineServer();
    if (wineserver.empty()) std::printf("(no Wine server found: its CPU is not counted)\n");
    const int sizes[] = {20, 200, 800};
    TickFigures ticks[3];
    double bare[3], client[3], floor[3], interleaved[3], spaced[3], start[3];
    for (int i = 0; i < 3; ++i) {
        const int n = sizes[i];
        ticks[i] = Ticks(n, dir, wineserver);
        // Floors: the best of three as well.
        orbu::standin::StandIn service;
        bare[i] = client[i] = floor[i] = interleaved[i] = spaced[i] = 1e9;
        const std::string content(ticks[i].fileSize, 'x');
        for (int round = 0; round < 3; ++round) {
            bare[i] = std::min(bare[i], BareClient(n, service.UpdatePort()));
            client[i] = std::min(client[i], HttpClient(n, service.UpdatePort()));
            floor[i] = std::min(floor[i], Replacements(n, dir, content));
            interleaved[i] = std::min(interleaved[i], Interleaved(n, service.UpdatePort(), dir, content));
            spaced[i] = std::min(spaced[i], Replacements(n, dir, content, std::chrono::microseconds(1500)));
        }
        start[i] = StartUp(n, dir, argv[1]);
    }
    // The update log beside the program (on unless the settings turn it off) appends a line per
    // exchange; the same 200 updates without it show what the settings path alone costs.
    const TickFigures quiet = Ticks(200, dir, wineserver, false);
    GetIPUnitFinalize();
    RemoveDirectoryA(dir.c_str());

    std::printf("\n%-6s %9s %8s %12s %10s %12s %12s %11s %10s\n", "hosts", "file KB", "tick s", "(requests)", "bare s",
                "replace s", "tick/floor", "per host ms", "start s");
    for (int i = 0; i < 3; ++i)
        std::printf("%-6d %9.1f %8.3f %12u %10.3f %12.3f %12.2f %11.3f %10.3f\n", sizes[i],
                    ticks[i].fileSize / 1024.0, ticks[i].update, ticks[i].updates, bare[i], floor[i],
                    ticks[i].update / (bare[i] + floor[i]), 1000 * ticks[i].update / sizes[i], start[i]);
    std::printf("200 hosts with the update log off: tick %.3f s, tick/floor %.2f, per host %.3f ms\n", quiet.update,
                quiet.update / (bare[1] + floor[1]), 1000 * quiet.update / 200);
    std::printf("the same requests by the program's HTTP client alone:");
    for (int i = 0; i < 3; ++i) std::printf("  %d: %.3f s (%.2f x bare)", sizes[i], client[i], client[i] / bare[i]);
    std::printf("\n");
    std::printf("both floors taking turns (a bare request, then a replacement):");
    for (int i = 0; i < 3; ++i)
        std::printf("  %d: %.3f s (%.2f x apart; tick %.2f x)", sizes[i], interleaved[i],
                    interleaved[i] / (bare[i] + floor[i]), ticks[i].update / interleaved[i]);
    std::printf("\n");
    std::printf("the replacements alone, each after 1.5 ms of busy work:");
    for (int i = 0; i < 3; ++i)
        std::printf("  %d: %.3f s (%.2f x back to back)", sizes[i], spaced[i], spaced[i] / floor[i]);
    std::printf("\n");
    std::printf("the floors' own cost per host at 800 / at 20: %.2f\n",
                ((bare[2] + floor[2]) / 800) / ((bare[0] + floor[0]) / 20));
    std::printf("\nidle tick (nothing to update), average of 300:\n");
    for (int i = 0; i < 3; ++i)
        std::printf("  %4d hosts: %.3f ms CPU (program %.3f + Wine server %.3f), settings file read %u times\n",
                    sizes[i], 1000 * (ticks[i].idleCpu + ticks[i].idleServer), 1000 * ticks[i].idleCpu,
                    1000 * ticks[i].idleServer, ticks[i].idleLoads);

    const double r1 = ticks[1].update / (bare[1] + floor[1]);
    const double r2 = (ticks[2].update / 800) / (ticks[0].update / 20);
    const double idle = 1000 * (ticks[0].idleCpu + ticks[0].idleServer);
    const double r4 = start[2] / start[0];
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("\ntargets:\n");
    std::printf("  200 updates / (bare + 200 replacements) = %.2f  (<= 1.5)  %s\n", r1, verdict(r1 <= 1.5));
    std::printf("  per host at 800 / per host at 20        = %.2f  (<= 1.5)  %s\n", r2, verdict(r2 <= 1.5));
    std::printf("  idle tick, 20 hosts                      = %.3f ms, %u reads  (<= 2 ms, 0 reads)  %s\n", idle,
                ticks[0].idleLoads, verdict(idle <= 2 && ticks[0].idleLoads == 0));
    std::printf("  start with 800 / start with 20          = %.2f  (<= 1.3)  %s\n", r4, verdict(r4 <= 1.3));
    return 0;
}

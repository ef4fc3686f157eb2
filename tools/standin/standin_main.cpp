// orbu-standin: the local stand-in service as a console program, for trying ORBU.exe without an
// account anywhere. Runs under Wine beside the program.
#include "StandIn.h"

#include "platform/Win.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

const char kHelp[] =
    "usage: orbu-standin [options]\n"
    "  A stand-in of the dynamic-DNS service on 127.0.0.1 only.\n"
    "  --update-port N      port of the update endpoint (default 0: any free port)\n"
    "  --echo-port N        port of the echo endpoint (default 0: any free port)\n"
    "  --echo-ip A          address the echo endpoint answers (default 192.0.2.10)\n"
    "  --code H.D=C         reply code C for host key H.D (repeatable; default 1015)\n"
    "  --default-code C     reply code for hosts without a --code\n"
    "  --log FILE           append every request received (request line and headers)\n"
    "  --ports-file FILE    write \"update=N\" and \"echo=N\" lines once listening\n"
    "  --idle-seconds N     stop after N seconds without a connection (default 1800)\n"
    "  --watch-stdin        also stop when standard input reaches its end\n"
    "  --help               this text\n"
    "While it runs, on the echo port:\n"
    "  GET /control/echo?ip=A            the echo endpoint answers A from now on\n"
    "  GET /control/code?host=H.D&code=C  reply code C for host key H.D\n"
    "  GET /control/quit                 stop\n"
    "Ctrl+C stops it too.\n";

// Set from other threads and polled by the loop at the end of main, which turns either into an
// orderly stop.
std::atomic<bool> gInterrupted{false};
std::atomic<bool> gStdinClosed{false};

// Windows calls this on a thread of its own, so it does no more than set the flag. TRUE marks
// Ctrl+C as handled; otherwise the default handler would end the process before the server is
// stopped.
BOOL WINAPI OnConsoleControl(DWORD) {
    gInterrupted = true;
    return TRUE;
}

const char* EndpointName(orbu::standin::Endpoint e) {
    switch (e) {
    case orbu::standin::Endpoint::Update: return "update";
    case orbu::standin::Endpoint::Echo: return "echo";
    case orbu::standin::Endpoint::Control: return "control";
    case orbu::standin::Endpoint::Unknown: break;
    }
    return "unknown";
}

// Accepts a decimal number from 0 to 65535 with nothing behind it: "80x" and "65536" are refused,
// and port is then left as it was.
bool ParsePort(const char* text, unsigned short& port) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 65535) return false;
    port = static_cast<unsigned short>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    orbu::standin::Options options;
    std::string logPath, portsPath;
    long idleSeconds = 1800;
    bool watchStdin = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the main loop does not read
        // it as an option. At the end of the list it leaves the program with exit code 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orbu-standin: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--update-port") {
            if (!ParsePort(value(), options.updatePort)) { std::fputs("orbu-standin: bad port\n", stderr); return 2; }
        } else if (arg == "--echo-port") {
            if (!ParsePort(value(), options.echoPort)) { std::fputs("orbu-standin: bad port\n", stderr); return 2; }
        } else if (arg == "--echo-ip") {
            options.echoIp = value();
        } else if (arg == "--code") {
            const std::string v = value();
            // Splits at the first '=': "home.example.org=1002" scripts 1002 for that host key.
            // Giving the same key again replaces the earlier code.
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos) { std::fputs("orbu-standin: --code wants H.D=C\n", stderr); return 2; }
            options.codes[v.substr(0, eq)] = v.substr(eq + 1);
        } else if (arg == "--default-code") {
            options.defaultCode = value();
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--ports-file") {
            portsPath = value();
        } else if (arg == "--idle-seconds") {
            idleSeconds = std::strtol(value(), nullptr, 10);
            // strtol gives 0 for text that is no number, so this test refuses "abc" as well as
            // zero and negative values.
            if (idleSeconds <= 0) { std::fputs("orbu-standin: bad --idle-seconds\n", stderr); return 2; }
        } else if (arg == "--watch-stdin") {
            watchStdin = true;
        } else {
            std::fprintf(stderr, "orbu-standin: unknown option %s\n%s", arg.c_str(), kHelp);
            return 2;
        }
    }

    try {
        // log and logLock are declared before server and so destroyed after it: the serving
        // threads that use them are joined by then, also on an early return or an exception.
        std::ofstream log;
        std::mutex logLock;
        if (!logPath.empty()) {
            // Binary mode keeps the CRLFs of the heads as received, and app adds to the log of
            // earlier runs. Opening it before the server starts makes a bad path fail before a
            // port is taken.
            log.open(logPath, std::ios::binary | std::ios::app);
            if (!log) { std::fprintf(stderr, "orbu-standin: cannot open %s\n", logPath.c_str()); return 1; }
        }

        // Gets a copy of options, so the echo address printed below is still the one from the
        // command line. A port left at 0 stays 0 in options, hence the calls to UpdatePort and
        // EchoPort for the real numbers.
        orbu::standin::StandIn server(options);
        if (log.is_open()) {
            server.OnRequest([&](const orbu::standin::Request& r) {
                // Several connections may call this at once; the lock keeps each entry in one
                // piece.
                std::lock_guard<std::mutex> g(logLock);
                log << "--- " << EndpointName(r.endpoint) << " 127.0.0.1:" << r.port << "\r\n" << r.head;
                // Flushed per request, because the program leaves through _Exit, which does not
                // write out buffered streams.
                log.flush();
            });
        }
        // Comes after the sink is set, so a client that waits for this file finds logging already
        // in place.
        if (!portsPath.empty()) {
            // Written whole under another name first, so a reader never sees half of it.
            const std::string temp = portsPath + ".tmp";
            {
                // The inner block closes the file before the move, so its content is complete when
                // it gets its final name.
                std::ofstream ports(temp, std::ios::binary | std::ios::trunc);
                ports << "update=" << server.UpdatePort() << "\necho=" << server.EchoPort() << "\n";
            }
            if (!MoveFileExA(temp.c_str(), portsPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                std::fprintf(stderr, "orbu-standin: cannot write %s\n", portsPath.c_str());
                return 1;
            }
        }
        std::printf("orbu-standin: update endpoint 127.0.0.1:%u, echo endpoint 127.0.0.1:%u, echo address %s\n",
                    server.UpdatePort(), server.EchoPort(), options.echoIp.c_str());
        // Output to a pipe or file is buffered; without the flush, a script waiting for this line
        // might not see it while the server runs.
        std::fflush(stdout);

        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        if (watchStdin) {
            // Detached: a read on standard input cannot be cancelled, and the process ends anyway.
            std::thread([] {
                char buf[256];
                DWORD got = 0;
                const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
                // The input itself is thrown away. The loop ends at the end of input or on a read
                // error, such as a pipe whose writer is gone.
                while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {}
                gStdinClosed = true;
            }).detach();
        }

        const auto idle = std::chrono::seconds(idleSeconds);
        const char* why = "quit requested";
        // The 200 ms wait is also the polling step for the other reasons to stop, while a quit
        // request wakes it early. With --idle-seconds 5 the loop ends roughly 5.0 to 5.2 seconds
        // after the last connection or request. Leaving through the loop condition keeps the first
        // value of why.
        while (!server.WaitForQuit(std::chrono::milliseconds(200))) {
            if (gInterrupted) { why = "interrupted"; break; }
            if (gStdinClosed) { why = "standard input closed"; break; }
            if (std::chrono::steady_clock::now() - server.LastActivity() > idle) { why = "idle time-out"; break; }
        }
        // Joins the serving threads, so replies and log entries under way are finished before the
        // process ends.
        server.Stop();
        std::printf("orbu-standin: stopped (%s)\n", why);
        // Needed before _Exit, which would drop the line above if it were still buffered.
        std::fflush(stdout);
        // The stdin reader may still be blocked; leave without waiting for it.
        std::_Exit(0);
    } catch (const std::exception& e) {
        // A port that cannot be bound ends up here, with exit code 1; code 2 stands for a wrong
        // command line.
        std::fprintf(stderr, "orbu-standin: %s\n", e.what());
        return 1;
    }
}

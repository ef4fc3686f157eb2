// Hostile settings files given to the real ORBU.exe: very many hosts, a huge section, sections
// named config more than once, a host section twice, a file another program holds unreadable or
// unwritable for a while, and a file saved as "Unicode".
#include "ProgramRun.h"
#include "StandIn.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orbu::e2e {
namespace {

constexpr auto kStart = 60s;  // a cold Wine start of the program
constexpr auto kStep = 20s;

// Today at midnight as a day count: a try so recent that no pass touches the host, written
// without a fraction so that no decimal separator matters.
std::string Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft, epoch;
    SystemTimeToFileTime(&now, &ft);
    SYSTEMTIME base{1899, 12, 0, 30, 0, 0, 0, 0};
    SystemTimeToFileTime(&base, &epoch);
    const auto ticks = [](const FILETIME& f) { return (ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return std::to_string((ticks(ft) - ticks(epoch)) / (24ull * 3600 * 10000000));
}

// Modem finds no dial-up connection, so the address is the placeholder and every host below is
// up to date: nothing is sent, and nothing but the window settings is written at the close.
std::string Config() {
    return "[config]\r\nupdatehost=127.0.0.1:1\r\nechohost=127.0.0.1:1\r\nrbnmodem=1\r\n";
}
std::string FreshHost(const std::string& key, const std::string& message) {
    return "[" + key + "]\r\naccount=a\r\npassword=p\r\nhostname=h\r\ndomain=d\r\nip=127.0.0.1\r\nlasttry=" + Today() +
           "\r\nmessage=" + message + "\r\nupdated=1\r\n";
}

SIZE_T PeakMemory(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

struct Up {
    HWND main = nullptr;
    HWND list = nullptr;
};

// Waits for the window to be up (its message loop running) and answering.
Up WaitUp(const ProgramRun& run) {
    Up up;
    up.main = WaitTopWindow(run.Pid(), "TfrmORBU", kCaption, kStart);
    if (!up.main) return up;
    const auto lists = Children(up.main, "SysListView32");
    if (!lists.empty()) up.list = lists.front();
    return up;
}

// A file with the given content that the program starts beside, its peak memory beyond that of
// a start with a small file, and the rows it lists.
struct Outcome {
    std::vector<std::string> rows;
    SIZE_T extraMemory = 0;
    std::string fileAfter;
};

SIZE_T BaselineMemory() {
    static SIZE_T baseline = [] {
        TempFolder folder;
        ProgramRun run(folder, Config() + FreshHost("one.example", "m"));
        const Up up = WaitUp(run);
        RemoteListView list(run.Process(), up.list);
        PollUntil([&] { return list.Count() == 1; }, kStep);
        const SIZE_T peak = PeakMemory(run.Process());
        PostMessageA(up.main, WM_CLOSE, 0, 0);
        run.WaitExit(kStep);
        return peak;
    }();
    return baseline;
}

TEST(SettingsFiles, HostileFilesLoadAndAnswer) {
    struct Case {
        const char* what;
        std::string ini;
        size_t rows;
        std::vector<std::string> firstRows;
        std::vector<std::string> firstMessages;
    };
    std::string many = Config();
    for (int i = 0; i < 5000; ++i) many += FreshHost("host" + std::to_string(10000 + i) + ".example", "m");
    std::string huge = Config() + FreshHost("a.example", "first");
    {
        // 50 MB of keys nobody knows, in one host section, after its known keys.
        std::string line = "unknownkey=" + std::string(88, 'x') + "\r\n";
        std::string junk;
        junk.reserve(50u << 20);
        while (junk.size() < (50u << 20)) junk += line;
        huge += junk;
        huge += FreshHost("b.example", "second");
    }
    const Case cases[] = {
        {"5000 host sections", many, 5000, {"host10000.example", "host10001.example"}, {"m", "m"}},
        {"a 50 MB section", huge, 2, {"a.example", "b.example"}, {"first", "second"}},
        {"config again and a host twice",
         Config() + FreshHost("x.example", "first") + "[CONFIG]\r\nfrmwidth=600\r\n" + FreshHost("X.EXAMPLE", "twice") +
             "[Config]\r\n",
         1, {"x.example"}, {"first"}},
    };
    const SIZE_T baseline = BaselineMemory();
    ASSERT_GT(baseline, 0u) << "no memory figures for another process";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ProgramRun run(folder, c.ini);
        const Up up = WaitUp(run);
        ASSERT_NE(up.main, nullptr);
        // Once the window is there it answers at once: the 2 s, with room for a loaded
        // test machine (the benchmark has the figures).
        const auto shown = std::chrono::steady_clock::now();
        EXPECT_TRUE(PollUntil([&] { return Send(up.main, WM_NULL, 0, 0).has_value(); }, 5s));
        RemoteListView list(run.Process(), up.list);
        EXPECT_TRUE(PollUntil([&] { return list.Count() == static_cast<int>(c.rows); }, 5s)) << list.Count();
        EXPECT_LT(std::chrono::steady_clock::now() - shown, 5s);
        for (size_t i = 0; i < c.firstRows.size(); ++i) {
            EXPECT_EQ(list.Text(static_cast<int>(i), 0), c.firstRows[i]);
            EXPECT_EQ(list.Text(static_cast<int>(i), 2), c.firstMessages[i]);
        }
        // Memory beyond a start with a small file stays under three times the file's size where
        // the file is what takes memory; with small files the list's rows cost more than the file.
        const SIZE_T peak = PeakMemory(run.Process());
        const SIZE_T extra = peak > baseline ? peak - baseline : 0;
        std::printf("%s: %zu bytes of file, %zu bytes of memory beyond the baseline\n", c.what, c.ini.size(), static_cast<size_t>(extra));
        if (c.ini.size() >= (8u << 20)) {
            EXPECT_LT(extra, 3 * c.ini.size()) << "peak " << peak << ", baseline " << baseline;
        }

        ASSERT_TRUE(PostMessageA(up.main, WM_CLOSE, 0, 0));
        ASSERT_TRUE(run.WaitExit(kStep));
        const std::string after = run.Ini().Text();
        // Only the window settings were written; every section named config stayed as it was but
        // the first, and no host record went into one.
        EXPECT_EQ(after.find("[CONFIG]\r\nfrmwidth=600\r\n[") != std::string::npos, c.ini.find("[CONFIG]") != std::string::npos);
        EXPECT_EQ(after.size() > c.ini.size() - 64 && after.size() < c.ini.size() + 256, true) << after.size();
        EXPECT_EQ(run.Ini().Get("config", "ip"), "<absent>");
    }
}

// Held by a program that shares no reading: said in the error box at start, the list empty,
// and neither the close nor anything else writes over it.
TEST(SettingsFiles, AFileThatCannotBeReadIsSaidAndNeverWrittenOver) {
    TempFolder folder;
    const std::string ini = Config() + "rbnlan=0\r\nrbncabledsl=1\r\n" + FreshHost("x.example", "m");
    const std::string path = folder.File("ORBU.INI");
    HANDLE held = INVALID_HANDLE_VALUE;
    {
        ProgramRun run(folder, ini, [&] {
            held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        });
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const auto dismiss = [&](const std::string& text) {
            HWND box = nullptr;
            PollUntil([&] {
                for (HWND w : TopWindows(run.Pid(), "#32770", std::string("ORBU")))
                    if (ChildByText(w, text)) box = w;
                return box != nullptr;
            }, kStart);
            ASSERT_NE(box, nullptr) << "no box saying " << text;
            ASSERT_TRUE(PostClick(ChildByText(box, "OK")));
        };
        dismiss("Unable to read " + path);
        const Up up = WaitUp(run);
        ASSERT_NE(up.main, nullptr);
        RemoteListView list(run.Process(), up.list);
        EXPECT_TRUE(PollUntil([&] { return list.Count() == 0; }, kStep));
        ASSERT_TRUE(PostMessageA(up.main, WM_CLOSE, 0, 0));
        dismiss("Unable to write to " + path);
        EXPECT_TRUE(run.WaitExit(kStep));
    }
    CloseHandle(held);
    EXPECT_EQ(IniReader(path).Text(), ini);
}

// ---- held for a while, and saved as "Unicode"

using standin::Endpoint;
using standin::StandIn;
using test::Utf16Bytes;

// LAN, both endpoints at the stand-in, and hosts that were never updated.
std::string ServiceIni(const StandIn& service, const std::vector<std::string>& hosts) {
    std::string ini = "[config]\r\nupdatehost=" + service.UpdateHost() + "\r\nechohost=" + service.EchoHost() +
                      "\r\nrbnmodem=0\r\nrbncabledsl=0\r\nrbnlan=1\r\n";
    for (const std::string& name : hosts)
        ini += "[" + name + ".dyn.example]\r\naccount=acct\r\npassword=pw\r\nhostname=" + name +
               "\r\ndomain=dyn.example\r\nupdated=0\r\n";
    return ini;
}

// The message box of the program whose text begins with the given text; nullptr when none.
HWND BoxSaying(const ProgramRun& run, const std::string& text) {
    for (HWND box : TopWindows(run.Pid(), "#32770", std::string("ORBU")))
        for (HWND child : Children(box, "Static"))
            if (TextOf(child).rfind(text, 0) == 0) return box;
    return nullptr;
}

// Waits for the box, answers it with OK, and gives its whole text.
std::string Dismiss(const ProgramRun& run, const std::string& text) {
    HWND box = nullptr;
    PollUntil([&] { return (box = BoxSaying(run, text)) != nullptr; }, kStart);
    if (!box) {
        ADD_FAILURE() << "no box saying " << text;
        return {};
    }
    std::string whole;
    for (HWND child : Children(box, "Static"))
        if (TextOf(child).rfind(text, 0) == 0) whole = TextOf(child);
    EXPECT_TRUE(PostClick(ChildByText(box, "OK")));
    return whole;
}

bool Checked(HWND main, const std::string& caption) {
    const auto state = Send(ChildByText(main, caption), BM_GETCHECK, 0, 0);
    return state && *state == BST_CHECKED;
}

std::wstring Wide(const std::string& bytes) {
    std::wstring wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return wide;
}


// Held by another program at the start and released while ORBU runs: read then, its hosts and
// its stored method applied as at a start, and the update sent.
TEST(SettingsFiles, AFileUnreadableAtTheStartIsReadOnceItCanBe) {
    StandIn service;
    TempFolder folder;
    const std::string path = folder.File("ORBU.INI");
    HANDLE held = INVALID_HANDLE_VALUE;
    ProgramRun run(folder, ServiceIni(service, {"alpha"}), [&] {
        held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    });
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Dismiss(run, "Unable to read " + path);
    const Up up = WaitUp(run);
    ASSERT_NE(up.main, nullptr);
    RemoteListView list(run.Process(), up.list);
    EXPECT_TRUE(PollUntil([&] { return list.Count() == 0; }, kStep));
    EXPECT_TRUE(Checked(up.main, "Modem"));
    EXPECT_TRUE(service.Requests(Endpoint::Update).empty());

    CloseHandle(held);
    EXPECT_TRUE(PollUntil([&] { return list.Count() == 1; }, kStep)) << list.Count();
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStep));
    EXPECT_NE(service.Requests(Endpoint::Update).front().head.find("&hostname=alpha&"), std::string::npos);
    EXPECT_TRUE(PollUntil([&] { return list.Text(0, 1) == "Updated"; }, kStep)) << list.Text(0, 1);
    EXPECT_TRUE(Checked(up.main, "LAN"));
    EXPECT_FALSE(Checked(up.main, "Modem"));
    EXPECT_EQ(BoxSaying(run, ""), nullptr) << "a box beyond the one at the start";

    ASSERT_TRUE(PostMessageA(up.main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep));
    const IniReader after = run.Ini();
    EXPECT_EQ(after.Get("alpha.dyn.example", "ip"), "192.0.2.10");
    EXPECT_EQ(after.Get("alpha.dyn.example", "updated"), "1");
    EXPECT_EQ(after.Get("config", "rbnlan"), "1");
    EXPECT_EQ(after.Get("config", "rbnmodem"), "0");
}

// Saved by an editor as "Unicode": read, updated and written back in UTF-16 with its mark, the
// lines the program did not change as they were.
TEST(SettingsFiles, AUnicodeFileIsReadAndKeepsItsForm) {
    StandIn service;
    TempFolder folder;
    std::wstring text;
    for (char c : ServiceIni(service, {"alpha"})) text += static_cast<wchar_t>(c);
    const std::wstring note = L"; \u65E5\u672C\u8A9E caf\u00E9 \U0001F600\r\n";
    ProgramRun run(folder, Utf16Bytes(note + text));
    const Up up = WaitUp(run);
    ASSERT_NE(up.main, nullptr);
    RemoteListView list(run.Process(), up.list);
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 1, kStart));
    EXPECT_NE(service.Requests(Endpoint::Update).front().head.find("?accountname=acct&password=pw&hostname=alpha&"),
              std::string::npos);
    EXPECT_TRUE(PollUntil([&] { return list.Count() == 1 && list.Text(0, 1) == "Updated"; }, kStep));
    EXPECT_EQ(BoxSaying(run, ""), nullptr) << "a box at the start";
    ASSERT_TRUE(PostMessageA(up.main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep));

    const std::string bytes = run.Ini().Text();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::wstring after = Wide(bytes);
    EXPECT_EQ(after.rfind(note + L"[config]\r\n", 0), 0u) << "the note's line is not kept as it was";
    EXPECT_NE(after.find(L"[alpha.dyn.example]\r\naccount=acct\r\n"), std::wstring::npos);
    // Any Windows tool reads it through the profile functions.
    EXPECT_EQ(run.Ini().Get("alpha.dyn.example", "ip"), "192.0.2.10");
    EXPECT_EQ(run.Ini().Get("alpha.dyn.example", "updated"), "1");
    EXPECT_EQ(run.Ini().Get("config", "frmwidth"), "462");
}

// Another program keeps the file from being written: the first failed write has its box, the
// second the note that names the folder and what to do, later ones nothing; what could not be
// written lands once the file can be written again.
TEST(SettingsFiles, AFileThatCannotBeWrittenIsSaidOnceAndLosesNothing) {
    StandIn service;
    TempFolder folder;
    ProgramRun run(folder, ServiceIni(service, {"alpha", "bravo"}));
    const std::string path = folder.File("ORBU.INI");
    const Up up = WaitUp(run);
    ASSERT_NE(up.main, nullptr);
    RemoteListView list(run.Process(), up.list);
    ASSERT_TRUE(service.WaitForCount(Endpoint::Update, 2, kStart));
    ASSERT_TRUE(PollUntil([&] { return run.Ini().Get("bravo.dyn.example", "updated") == "1"; }, kStep));
    HWND update = ChildByText(up.main, "&Update Selected Host(s) Now");
    ASSERT_NE(update, nullptr);
    const auto updateNow = [&](const std::string& host, bool sent) {
        const int row = list.Find(host + ".dyn.example");
        ASSERT_GE(row, 0);
        ASSERT_TRUE(list.Select(row));
        const size_t before = service.Requests(Endpoint::Update).size();
        // A click that is answered shows no box: a modal box would keep it waiting.
        if (sent)
            ASSERT_TRUE(Click(update)) << "a box while updating " << host;
        else
            ASSERT_TRUE(PostClick(update));
        ASSERT_TRUE(service.WaitForCount(Endpoint::Update, before + 1, kStep));
    };

    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string alphaTry = run.Ini().Get("alpha.dyn.example", "lasttry");
    const std::string bravoTry = run.Ini().Get("bravo.dyn.example", "lasttry");
    updateNow("alpha", false);
    Dismiss(run, "Unable to write to " + path);
    updateNow("bravo", false);
    const std::string folderName = path.substr(0, path.find_last_of('\\'));
    const std::string note = Dismiss(run, "ORBU cannot save its settings in the folder " + folderName + " ");
    EXPECT_NE(note.find("move ORBU.exe"), std::string::npos) << note;
    updateNow("alpha", true);
    updateNow("bravo", true);
    EXPECT_EQ(BoxSaying(run, ""), nullptr);
    EXPECT_EQ(run.Ini().Get("bravo.dyn.example", "lasttry"), bravoTry);

    CloseHandle(held);
    EXPECT_TRUE(PollUntil([&] {
        return run.Ini().Get("alpha.dyn.example", "lasttry") != alphaTry &&
               run.Ini().Get("bravo.dyn.example", "lasttry") != bravoTry;
    }, kStep)) << run.Ini().Text();
    ASSERT_TRUE(PostMessageA(up.main, WM_CLOSE, 0, 0));
    ASSERT_TRUE(run.WaitExit(kStep)) << "a box at the close";
    EXPECT_EQ(run.Ini().Get("config", "frmwidth"), "462");
}

}  // namespace
}  // namespace orbu::e2e

// One copy per settings file: the name of the claim, and a second claim that brings the first
// copy's window to the front.
#include "AppFixture.h"

#include "TempFolder.h"
#include "app/OneCopy.h"
#include "platform/WideText.h"
#include "platform/ui/Application.h"

#include <cwctype>
#include <string>

using namespace std::chrono_literals;
using orbu::test::FolderName;
using orbu::test::TempFolder;

namespace {

std::wstring Cased(std::wstring text, bool upper) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(upper ? std::towupper(c) : std::towlower(c));
    return text;
}

TEST(OneCopy, TheNameIsTheSettingsFileAsWindowsComparesPaths) {
    TempFolder folder(FolderName::Foreign);
    TempFolder other(FolderName::Foreign);
    const std::wstring ini = folder.File(L"ORBU.INI");
    const std::wstring name = TOneCopy::NameFor(ini);
    EXPECT_EQ(name.rfind(L"Local\\ORBU-", 0), 0u) << Utf8FromWide(name);
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos) << Utf8FromWide(name);
    EXPECT_LT(name.size(), size_t(MAX_PATH));
    wchar_t shortFolder[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(folder.Path().c_str(), shortFolder, MAX_PATH);
    struct Case {
        const char* what;
        std::wstring path;
        bool same;
    } cases[] = {
        {"in capitals", Cased(ini, true), true},
        {"in small letters", Cased(ini, false), true},
        {"with dot segments", folder.Path() + L"\\.\\sub\\..\\ORBU.INI", true},
        {"with a short folder name", std::wstring(shortFolder, shortLength) + L"\\ORBU.INI", shortLength > 0},
        {"another file beside it", folder.File(L"Copy.INI"), false},
        {"the same name in another folder", other.File(L"ORBU.INI"), false},
        {"a path longer than an object name", folder.Path() + L"\\" + std::wstring(300, L'x') + L"\\ORBU.INI", false},
    };
    for (const Case& c : cases) {
        const std::wstring got = TOneCopy::NameFor(c.path);
        EXPECT_EQ(got == name, c.same) << c.what;
        EXPECT_LT(got.size(), size_t(MAX_PATH)) << c.what;
    }
}

using OneCopyTest = AppTest;

TEST_F(OneCopyTest, ASecondClaimShowsTheFirstCopysWindow) {
    {
        TOneCopy first(WideFromAnsi(iniPath));
        ASSERT_FALSE(first.Second());
        Start();   // the window puts itself beside the claim as it is made
        // Shown once, its first paint sends it into the notification area, as at a real start.
        ShowWindow(Application->Handle(), SW_SHOWNORMAL);
        frmORBU->Show();
        UpdateWindow(frmORBU->Handle());
        ASSERT_TRUE(PumpUntil([] { return !IsWindowVisible(frmORBU->Handle()); }, 5s));

        // Another copy of the same settings file, named in other letters: it finds the first.
        TOneCopy second(Cased(WideFromAnsi(iniPath), true));
        ASSERT_TRUE(second.Second());
        EXPECT_TRUE(second.ShowFirst());
        EXPECT_TRUE(PumpUntil([] { return IsWindowVisible(frmORBU->Handle()) != FALSE; })) << "not shown";
        // A copy with another settings file runs on its own.
        TOneCopy elsewhere(WideFromAnsi(dir + "\\Other.INI"));
        EXPECT_FALSE(elsewhere.Second());
        Stop();
    }
    // Once the first has gone the name is free again.
    TOneCopy again(WideFromAnsi(iniPath));
    EXPECT_FALSE(again.Second());
    // A first that has no window yet: the second comes back without one, after its wait.
    TOneCopy waiting(WideFromAnsi(iniPath));
    ASSERT_TRUE(waiting.Second());
    EXPECT_FALSE(waiting.ShowFirst(200ms));
    EXPECT_TRUE(boxes.empty());
}

// A second start while the first is still starting (its window published, its first paint to
// come): the request is kept, and the window comes back once the first paint has sent it to the
// tray.
TEST_F(OneCopyTest, AShowRequestBeforeTheFirstPaintShowsTheWindowAfterIt) {
    TOneCopy first(WideFromAnsi(iniPath));
    ASSERT_FALSE(first.Second());
    Start();
    TOneCopy second(WideFromAnsi(iniPath));
    ASSERT_TRUE(second.Second());
    ASSERT_TRUE(second.ShowFirst());
    Application->ProcessMessages();   // the request arrives before any paint
    ShowWindow(Application->Handle(), SW_SHOWNORMAL);
    frmORBU->Show();
    UpdateWindow(frmORBU->Handle());
    EXPECT_TRUE(Application->Minimized()) << "the first paint sends the window to the tray";
    EXPECT_TRUE(PumpUntil([] { return !Application->Minimized() && IsWindowVisible(frmORBU->Handle()); }, 5s))
        << "not shown";
    Stop();
}

}  // namespace

// The message-box seam and the default error box.
#include "UiFixture.h"

#include "core/Exception.h"
#include "platform/ui/MessageBox.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

TEST_F(UiTest, MessageBoxesGoThroughTheHandlerInPlace) {
    struct Case {
        const char* text;
        const char* caption;
        UINT flags;
        int answer;
    } cases[] = {
        {"Really Delete Selected Host?", "Please Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDNO},
        {"Really Delete Selected Host?", "Please Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDYES},
        {"", "", MB_OK, IDOK},
    };
    for (const auto& c : cases) {
        Boxes.clear();
        BoxAnswer = c.answer;
        EXPECT_EQ(ShowMessageBox(c.text, c.caption, c.flags), c.answer) << c.text;
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].text, c.text);
        EXPECT_EQ(Boxes[0].caption, c.caption);
        EXPECT_EQ(Boxes[0].flags, c.flags);
    }

    // A second handler answers until the first is put back.
    int inner = 0;
    TMessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
        ++inner;
        return IDCANCEL;
    });
    ASSERT_TRUE(previous);
    EXPECT_EQ(ShowMessageBox("x", "y", MB_OKCANCEL), IDCANCEL);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(ShowMessageBox("x", "y", MB_OK), BoxAnswer);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(Boxes.size(), 2u);
}

// The default error box shows the error's message alone, never its cause, with the
// application's title as caption, a stop icon and OK.
TEST_F(UiTest, DefaultErrorBoxShowsTheMessageOnly) {
    struct Case {
        std::function<void()> fail;
        std::string text;
    } cases[] = {
        {[] { throw Exception("Unable to write to C:\\ORBU\\ORBU.INI"); }, "Unable to write to C:\\ORBU\\ORBU.INI"},
        {[] { throw Exception("Unable to write to C:\\ORBU\\ORBU.INI", {32, "Sharing violation."}); },
         "Unable to write to C:\\ORBU\\ORBU.INI"},
        {[] { throw std::runtime_error("plain"); }, "plain"},
    };
    for (const auto& c : cases) {
        Boxes.clear();
        try {
            c.fail();
        } catch (const std::exception& e) {
            HandleEscapedException(e);
        }
        ASSERT_EQ(Boxes.size(), 1u) << c.text;
        EXPECT_EQ(Boxes[0].text, c.text);
        EXPECT_EQ(Boxes[0].caption, "ORBU");
        EXPECT_EQ(Boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONSTOP | MB_OK));
    }

    // Before there is an application object the box has no caption.
    delete App;
    App = nullptr;
    Form = nullptr;
    Boxes.clear();
    HandleEscapedException(Exception("early"));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, "early");
    EXPECT_EQ(Boxes[0].caption, "");
}

BOOL CALLBACK FindShownBox(HWND window, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// A real box, as the user sees it: text and caption in UTF-8 come out whole through the wide
// API, a path in a folder that the ANSI code page cannot spell included.
TEST_F(UiTest, ARealBoxShowsItsTextWhole) {
    const std::string text = "Unable to write to C:\\\xC3\x9Cn\xC3\xAF-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80\\ORBU.INI";
    const std::wstring wideText = L"Unable to write to C:\\\u00DCn\u00EF-\u65E5\u672C-\U0001F600\\ORBU.INI";
    const std::string caption = "ORBU \xE6\x97\xA5";
    const DWORD thread = GetCurrentThreadId();
    std::wstring shownText, shownCaption;
    std::atomic<bool> closed{false};
    // The box runs its own loop on this thread; another reads it from outside and presses OK.
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            HWND box = nullptr;
            EnumThreadWindows(thread, &FindShownBox, reinterpret_cast<LPARAM>(&box));
            if (box) {
                wchar_t buffer[512] = {};
                GetWindowTextW(box, buffer, 512);
                shownCaption = buffer;
                for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                    wchar_t cls[16] = {};
                    GetClassNameW(child, cls, 16);
                    buffer[0] = L'\0';
                    GetWindowTextW(child, buffer, 512);
                    if (std::wstring(cls) == L"Static" && buffer[0] != L'\0') shownText = buffer;
                }
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                closed = true;
                return;
            }
            Sleep(20);
        }
    });
    const TMessageBoxHandler recorder = SetMessageBoxHandler({});
    const int answer = ShowMessageBox(text, caption, MB_OK | MB_ICONSTOP);
    SetMessageBoxHandler(recorder);
    reader.join();
    ASSERT_TRUE(closed) << "no box came up";
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(shownText, wideText);
    EXPECT_EQ(shownCaption, L"ORBU \u65E5");
}

}  // namespace

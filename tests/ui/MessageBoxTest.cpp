// The message-box seam and the default error box.
#include "UiFixture.h"

#include "core/Exception.h"
#include "platform/ui/MessageBox.h"

#include <stdexcept>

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

}  // namespace

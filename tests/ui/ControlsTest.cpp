// Controls on a plain form, worked with real messages: the radio group rule, the edit box's
// change event, and a click handler's error at the dispatch boundary.
#include "UiFixture.h"

#include "core/Exception.h"
#include "platform/ui/Controls.h"

#include <map>

namespace {

void Click(TWinControl* control) { SendMessageA(control->Handle(), BM_CLICK, 0, 0); }

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Left = new TPanel(Form, Form, {.Left = 0, .Top = 0, .Width = 150, .Height = 150});
        Right = new TPanel(Form, Form, {.Left = 150, .Top = 0, .Width = 150, .Height = 150});
        Radios["a"] = new TRadioButton(Form, Left, {.Caption = "A", .Left = 4, .Top = 4, .Width = 80, .Height = 17, .Checked = true});
        Radios["b"] = new TRadioButton(Form, Left, {.Caption = "B", .Left = 4, .Top = 24, .Width = 80, .Height = 17});
        Radios["c"] = new TRadioButton(Form, Left, {.Caption = "C", .Left = 4, .Top = 44, .Width = 80, .Height = 17});
        Radios["x"] = new TRadioButton(Form, Right, {.Caption = "X", .Left = 4, .Top = 4, .Width = 80, .Height = 17, .Checked = true});
        for (auto& [name, radio] : Radios)
            radio->OnClick = [this, name = name](TObject*) { Clicks += name; };
    }
    // The state of every radio button, as the objects and as the windows hold it.
    std::string Checked() {
        std::string out;
        for (auto& [name, radio] : Radios) {
            const bool shown = SendMessageA(radio->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
            EXPECT_EQ(shown, radio->Checked()) << name;
            if (radio->Checked()) out += name;
        }
        return out;
    }
    TPanel* Left = nullptr;
    TPanel* Right = nullptr;
    std::map<std::string, TRadioButton*> Radios;
    std::string Clicks;
};

// Radio buttons on one parent are one group: turning one on turns the others off and then runs
// its own handler; what is already so runs nothing; another parent is another group.
TEST_F(ControlsTest, RadioButtonsOfOneParentFormOneGroup) {
    struct Step {
        const char* name;
        bool click;   // a real click, else SetChecked
        bool value;
        const char* checked;
        const char* clicks;
    } steps[] = {
        {"a", false, true, "ax", ""},          // already on
        {"b", false, true, "bx", "b"},
        {"c", true, true, "cx", "c"},
        {"c", true, true, "cx", ""},           // clicking the one that is on
        {"x", true, true, "cx", ""},           // the other group is on its own
        {"c", false, false, "x", ""},          // off by itself turns nothing else on
        {"a", true, true, "ax", "a"},
    };
    EXPECT_EQ(Checked(), "ax");
    for (const auto& s : steps) {
        Clicks.clear();
        if (s.click)
            Click(Radios[s.name]);
        else
            Radios[s.name]->SetChecked(s.value);
        EXPECT_EQ(Checked(), s.checked) << s.name;
        EXPECT_EQ(Clicks, s.clicks) << s.name;
    }
}

// The change event runs only when the text really changes, whoever changes it.
TEST_F(ControlsTest, EditRunsOnChangeOnlyOnARealChange) {
    auto* edit = new TEdit(Form, Left, {.Left = 4, .Top = 80, .Width = 100, .Height = 21});
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    struct Step {
        bool fromOutside;   // WM_SETTEXT, as another program or the user would
        const char* text;
        int changes;
    } steps[] = {
        {false, "10.0.0.1", 1}, {false, "10.0.0.1", 1}, {true, "10.0.0.1", 1},
        {true, "10.0.0.2", 2},  {false, "10.0.0.2", 2}, {false, "", 3}, {true, "", 3},
    };
    for (const auto& s : steps) {
        if (s.fromOutside)
            SendMessageA(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text));
        else
            edit->SetText(s.text);
        EXPECT_EQ(edit->Text(), s.text);
        EXPECT_EQ(changes, s.changes) << (s.fromOutside ? "outside: " : "SetText: ") << s.text;
    }
}

// An error in a click handler ends at the window procedure, in the default error box with the
// message alone; the next click runs again.
TEST_F(ControlsTest, AClickHandlersErrorIsShownAndTheFormGoesOn) {
    auto* button = new TButton(Form, Right, {.Caption = "&Go", .Left = 4, .Top = 40, .Width = 75, .Height = 25});
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        if (++clicks == 1) throw Exception("Unable to write to C:\\ORBU.INI", {5, "Access denied."});
    };
    Click(button);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, "Unable to write to C:\\ORBU.INI");
    EXPECT_EQ(Boxes[0].caption, "ORBU");
    EXPECT_EQ(Boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONSTOP | MB_OK));
    Click(button);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Boxes.size(), 1u);
}

}  // namespace

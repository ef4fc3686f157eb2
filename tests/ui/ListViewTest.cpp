// The list view: rows stay in lstrcmpA order of their captions, the control shows what the
// objects hold, one row at most is selected.
#include "UiFixture.h"

#include "platform/ui/ListView.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

class ListViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        List = new TListView(Form, Form);
        List->SetBounds(0, 0, 300, 150);
        List->AddColumn("Host", 100);
        List->AddColumn("Status", 80);
        List->AddColumn("Last Message", 100);
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < List->Count(); ++i) out.push_back(List->Item(i)->Caption());
        return out;
    }
    // The text that the control itself shows in a cell.
    std::string Cell(int row, int column) {
        char buffer[256] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessageA(List->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    TListItem* Add(const std::string& caption) {
        TListItem* row = List->Add();
        row->SetCaption(caption);
        return row;
    }
    TListView* List = nullptr;
};

TEST_F(ListViewTest, RowsFollowLstrcmpAOrder) {
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> order;
    } cases[] = {
        {{}, {}},
        {{"b.example", "a.example", "c.example"}, {"a.example", "b.example", "c.example"}},
        // Word order: case after letter, so "Config" sits among the lower-case names.
        {{"gamma", "Config", "beta", "alpha"}, {"alpha", "beta", "Config", "gamma"}},
        {{"b", "B", "a", "A"}, {"a", "A", "b", "B"}},
        // Hyphens and apostrophes weigh less than letters.
        {{"ab", "a-c", "a-b"}, {"ab", "a-b", "a-c"}},
        {{"x", "x", "w"}, {"w", "x", "x"}},
    };
    for (const auto& c : cases) {
        while (List->Count() > 0) List->Delete(List->Item(0));
        for (const auto& caption : c.added) Add(caption);
        EXPECT_EQ(Captions(), c.order);
        // The rows in memory are the control's rows, those of the case before gone.
        std::vector<std::string> visited;
        List->ForEachRow([&](const TListItem& row) { visited.push_back(row.Caption()); });
        std::sort(visited.begin(), visited.end(), [](const std::string& x, const std::string& y) {
            return lstrcmpA(x.c_str(), y.c_str()) < 0;
        });
        EXPECT_EQ(visited, c.order);
        // The control holds the same order as its items, and lstrcmpA agrees with it.
        for (int i = 0; i < List->Count(); ++i) {
            EXPECT_EQ(Cell(i, 0), c.order[static_cast<size_t>(i)]);
            EXPECT_EQ(List->Item(i)->Index(), i);
            if (i > 0) {
                EXPECT_LE(lstrcmpA(c.order[i - 1].c_str(), c.order[i].c_str()), 0);
            }
        }
    }
}

TEST_F(ListViewTest, ACaptionChangeSortsAgainAndSubItemsShow) {
    TListItem* a = Add("a");
    TListItem* m = Add("m");
    Add("z");
    m->AddSubItem("Updated");
    m->AddSubItem("Host Now Points To 10.0.0.1");
    a->SetSubItem(1, "Error Connecting To Server");   // beyond the end: the first one comes empty
    EXPECT_EQ(a->SubItemCount(), 2);
    EXPECT_EQ(a->SubItem(0), "");
    EXPECT_EQ(a->SubItem(5), "");
    EXPECT_EQ(Cell(0, 2), "Error Connecting To Server");

    m->SetCaption("0first");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"0first", "a", "z"}));
    EXPECT_EQ(m->Index(), 0);
    EXPECT_EQ(Cell(0, 1), "Updated");
    EXPECT_EQ(Cell(0, 2), "Host Now Points To 10.0.0.1");
    m->SetSubItem(0, "Not Updated");
    EXPECT_EQ(Cell(0, 1), "Not Updated");
}

// The control asks the row for the texts it draws; whichever form it asks in (the A one for an
// ANSI parent, the W one otherwise), and however short its buffer, it gets the row's text.
TEST_F(ListViewTest, TheControlIsGivenTheRowsTextsInEitherForm) {
    TListItem* row = Add("h\xe9te");   // a character beyond ASCII, in the ANSI code page
    row->AddSubItem("Updated");
    struct Case {
        bool wide;
        int column;
        int buffer;   // characters, the terminating one included
        bool withParam;
        std::wstring want;
    };
    wchar_t e = 0;
    MultiByteToWideChar(CP_ACP, 0, "\xe9", 1, &e, 1);
    const std::wstring caption = std::wstring(L"h") + e + L"te";
    const Case cases[] = {
        {false, 0, 64, true, caption},  {true, 0, 64, true, caption},  {false, 1, 64, false, L"Updated"},
        {true, 1, 64, false, L"Updated"}, {false, 1, 4, true, L"Upd"}, {true, 1, 4, true, L"Upd"},
        {true, 0, 3, true, caption.substr(0, 2)}, {false, 2, 64, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wide << " " << c.column << " " << c.buffer);
        wchar_t wide[64];
        char narrow[64];
        std::fill(std::begin(wide), std::end(wide), L'#');
        std::fill(std::begin(narrow), std::end(narrow), '#');
        NMLVDISPINFOA info{};
        info.hdr.hwndFrom = List->Handle();
        info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(List->Handle()));
        info.hdr.code = c.wide ? LVN_GETDISPINFOW : LVN_GETDISPINFOA;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = 0;
        info.item.iSubItem = c.column;
        info.item.lParam = c.withParam ? reinterpret_cast<LPARAM>(row) : 0;
        info.item.pszText = c.wide ? reinterpret_cast<char*>(wide) : narrow;
        info.item.cchTextMax = c.buffer;
        SendMessageA(Form->Handle(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        std::wstring got;
        if (c.wide) {
            got = wide;
        } else {
            wchar_t back[64] = {};
            MultiByteToWideChar(CP_ACP, 0, narrow, -1, back, 64);
            got = back;
        }
        EXPECT_TRUE(got == c.want) << got.size() << " characters";
    }
}

HWND gCountedList = nullptr;
int gListMessages = 0;
int gRowReads = 0;  // LVM_GETITEM of either kind
LRESULT CALLBACK CountListMessages(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->hwnd == gCountedList && m->message >= LVM_FIRST && m->message < LVM_FIRST + 0x100)
        ++gListMessages;
    if (code == HC_ACTION && m->hwnd == gCountedList && (m->message == LVM_GETITEMA || m->message == LVM_GETITEMW))
        ++gRowReads;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A cell set to the text it holds already sends the control nothing: an update rewrites a row's
// cells with what they mostly show already, and each message is a round under Wine. On the
// shown list a new text has its row drawn again.
TEST_F(ListViewTest, ACellSetToItsOwnTextSendsNothing) {
    TListItem* row = Add("m");
    Add("a");
    row->AddSubItem("Updated");
    row->AddSubItem("Host Now Points To 10.0.0.1");
    Form->Show();
    gCountedList = List->Handle();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &CountListMessages, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    struct Case {
        int index;
        const char* text;
        bool sends;
    };
    const Case cases[] = {
        {0, "Updated", false},
        {1, "Host Now Points To 10.0.0.1", false},
        {1, "Host Now Points To 10.0.0.2", true},
        {1, "Host Now Points To 10.0.0.2", false},
        {0, "Not Updated", true},
        {0, "Updated", true},
    };
    for (const auto& c : cases) {
        gListMessages = 0;
        row->SetSubItem(c.index, c.text);
        EXPECT_EQ(gListMessages > 0, c.sends) << c.index << " " << c.text;
        EXPECT_EQ(Cell(1, c.index + 1), c.text) << c.index;
        EXPECT_EQ(row->SubItem(c.index), c.text);
    }
    UnhookWindowsHookEx(hook);
    gCountedList = nullptr;
}

// A walk of the list reads its order from memory: after every kind of change the rows it gives
// are the control's own, in the control's order, and a walk over a list that did not change
// sends the control nothing.
TEST_F(ListViewTest, AWalkGivesTheControlsOrderWithoutAMessagePerRow) {
    auto controlOrder = [&] {
        std::vector<TListItem*> out;
        const int count = static_cast<int>(SendMessageA(List->Handle(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            LVITEMA item{};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            SendMessageA(List->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            out.push_back(reinterpret_cast<TListItem*>(item.lParam));
        }
        return out;
    };
    auto walk = [&] {
        std::vector<TListItem*> out;
        for (int i = 0; i < List->Count(); ++i) out.push_back(List->Item(i));
        return out;
    };
    TListItem* d = nullptr;
    TListItem* b = nullptr;
    auto update = [&](std::initializer_list<const char*> captions) {
        List->BeginUpdate();
        for (const char* caption : captions) Add(caption);
        List->EndUpdate();
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        bool orderKnown;  // the first walk after it reads no row back either
    };
    const Step steps[] = {
        {"added", [&] { d = Add("d"); b = Add("b"); Add("c"); }, false},
        {"a caption that sorts again", [&] { d->SetCaption("a"); }, false},
        {"a row deleted", [&] { List->Delete(b); }, false},
        {"rows of an update into a list with rows", [&] { update({"e", "0"}); }, false},
        {"the first row deleted", [&] { List->Delete(List->Item(0)); }, false},
        {"all deleted", [&] { while (List->Count() > 0) List->Delete(List->Item(0)); }, false},
        {"rows of an update into the empty list", [&] { update({"q", "k", "m", "k"}); }, true},
        {"all deleted again", [&] { while (List->Count() > 0) List->Delete(List->Item(0)); }, false},
        {"one again", [&] { Add("z"); }, false},
    };
    gCountedList = List->Handle();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &CountListMessages, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const auto& [name, step, orderKnown] : steps) {
        SCOPED_TRACE(name);
        step();
        gRowReads = 0;
        const auto first = walk();
        if (orderKnown) {
            EXPECT_EQ(gRowReads, 0) << "the order read back from the control";
        }
        EXPECT_EQ(first, controlOrder());
        gRowReads = 0;
        const auto again = walk();
        EXPECT_EQ(gRowReads, 0) << "a row read from the control in a walk of an unchanged list";
        EXPECT_EQ(again, controlOrder());
    }
    UnhookWindowsHookEx(hook);
    gCountedList = nullptr;
}

// Rows filled in between BeginUpdate and EndUpdate reach the control at its end, whole and in
// order, into an empty list as into one that has rows already.
TEST_F(ListViewTest, RowsFilledInOneUpdateArriveWholeAndSorted) {
    struct Case {
        std::vector<std::string> before;  // rows the list has already
        std::vector<std::string> added;   // during the update, each with sub-items of its own
        std::vector<std::string> order;
    } cases[] = {
        {{}, {"c", "a", "B", "b"}, {"a", "b", "B", "c"}},
        {{"m"}, {"z", "a"}, {"a", "m", "z"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        while (List->Count() > 0) List->Delete(List->Item(0));
        for (const auto& caption : c.before) Add(caption)->AddSubItem("old " + caption);
        List->BeginUpdate();
        for (const auto& caption : c.added) {
            TListItem* row = Add(caption);
            row->AddSubItem("status " + caption);
            row->SetSubItem(1, "message " + caption);
            EXPECT_EQ(row->Index(), -1);
        }
        // A row that goes again before the end never reaches the control.
        List->Delete(Add("gone"));
        EXPECT_EQ(List->Count(), static_cast<int>(c.before.size()));
        List->EndUpdate();

        EXPECT_EQ(Captions(), c.order);
        for (int i = 0; i < List->Count(); ++i) {
            const std::string& caption = c.order[static_cast<size_t>(i)];
            TListItem* row = List->Item(i);
            EXPECT_EQ(row->Index(), i);
            EXPECT_EQ(List->FindCaption(caption), row);
            EXPECT_EQ(Cell(i, 0), caption);
            EXPECT_EQ(Cell(i, 1), row->SubItem(0));
            const bool old = std::find(c.before.begin(), c.before.end(), caption) != c.before.end();
            EXPECT_EQ(row->SubItem(0), (old ? "old " : "status ") + caption);
            if (!old) {
                EXPECT_EQ(Cell(i, 2), "message " + caption);
            }
        }
        EXPECT_EQ(List->FindCaption("gone"), nullptr);
    }
}

// Rows filled in one update are ordered without a comparison call per pair; the order is
// lstrcmpA's all the same, and rows with equal captions keep the order they were added in.
TEST_F(ListViewTest, RowsFilledInOneUpdateTakeLstrcmpAOrderEqualCaptionsAsAdded) {
    std::vector<std::vector<std::string>> cases = {
        {"gamma", "Config", "beta", "alpha"},
        {"b", "B", "a", "A", "b", "B"},
        {"ab", "a-c", "a-b", "a'b", "a-b", "ac"},
        {"co-op", "coop", "Coop", "co-op", "CO-OP", "coop"},
        {"\xE9t\xE9", "ete", "f", "Ete", "e", "\xC9t\xE9"},   // accented letters of the ANSI code page
        {"x10", "x9", "x1", "X1", "", "x1"},
        {"one"},
    };
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string((i * 37) % 100);
        many.push_back(i % 3 == 0 ? "host-" + n : i % 3 == 1 ? "HOST" + n : "host" + n);
    }
    cases.push_back(many);
    for (const auto& captions : cases) {
        SCOPED_TRACE(captions.front());
        while (List->Count() > 0) List->Delete(List->Item(0));
        std::vector<TListItem*> added;
        List->BeginUpdate();
        for (const auto& caption : captions) added.push_back(Add(caption));
        List->EndUpdate();
        std::vector<TListItem*> expected = added;
        std::stable_sort(expected.begin(), expected.end(), [](const TListItem* x, const TListItem* y) {
            return lstrcmpA(x->Caption().c_str(), y->Caption().c_str()) < 0;
        });
        ASSERT_EQ(List->Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < List->Count(); ++i) {
            EXPECT_EQ(List->Item(i), expected[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(Cell(i, 0), expected[static_cast<size_t>(i)]->Caption()) << i;
        }
    }
}

TEST_F(ListViewTest, OneSelectedRowAtMost) {
    TListItem* a = Add("a");
    TListItem* b = Add("b");
    EXPECT_EQ(List->Selected(), nullptr);
    List->Select(b);
    EXPECT_EQ(List->Selected(), b);
    EXPECT_TRUE(b->Selected());
    List->Select(a);
    EXPECT_EQ(List->Selected(), a);
    EXPECT_FALSE(b->Selected());
    List->Select(nullptr);
    EXPECT_EQ(List->Selected(), nullptr);

    // A selected row that goes leaves nothing selected and its neighbour in place.
    List->Select(b);
    List->Delete(b);
    EXPECT_EQ(List->Selected(), nullptr);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a"}));
    List->Delete(nullptr);
    EXPECT_EQ(List->Count(), 1);
}

// Cells that change while the form is hidden (a walk of the rows with the program in the tray)
// reach the control at once, and the list is drawn again once the form shows: each row drawn
// is asked for its colours. Whether the walk ends before the form shows or the form shows in
// the middle of the walk; a cell changed once the form is seen is drawn at once.
class HiddenChangesTest : public ListViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HiddenChangesTest, AreDrawnOnceTheFormShows) {
    const bool showDuringWalk = GetParam();
    TListItem* a = Add("a");
    a->AddSubItem("Updated");
    a->AddSubItem("old a");
    TListItem* b = Add("b");
    b->AddSubItem("Updated");
    b->AddSubItem("old b");
    std::set<std::string> drawn;
    List->OnItemColours = [&](TListItem* item, COLORREF&, COLORREF&) { drawn.insert(item->Caption()); };
    ASSERT_FALSE(IsWindowVisible(Form->Handle()));

    List->BeginHiddenChanges();
    a->SetSubItem(1, "new a");
    b->SetSubItem(0, "Not Updated");
    EXPECT_EQ(Cell(0, 2), "new a");
    EXPECT_EQ(Cell(1, 1), "Not Updated");
    if (showDuringWalk) {
        Form->Show();
    } else {
        List->EndHiddenChanges();
        // Shown by other means than a show request (no WM_SHOWWINDOW): the walk's end was enough.
        SetWindowPos(Form->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EXPECT_TRUE(PumpUntil([&] { return drawn.count("a") && drawn.count("b"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(IsWindowVisible(List->Handle()));

    // Seen now: a change is drawn without waiting for the walk's end.
    if (!showDuringWalk) List->BeginHiddenChanges();
    drawn.clear();
    a->SetSubItem(1, "newer a");
    EXPECT_TRUE(PumpUntil([&] { return drawn.count("a") > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(Cell(0, 2), "newer a");
    List->EndHiddenChanges();
}

// A list made in a hidden form is not drawn until the form first shows, however it is shown
// (a show request, or a position change that shows it); then the rows it was given are drawn.
class FirstShowTest : public ListViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstShowTest, DrawsTheRowsGivenWhileHidden) {
    ASSERT_FALSE(IsWindowVisible(Form->Handle()));
    std::set<std::string> drawn;
    List->OnItemColours = [&](TListItem* item, COLORREF&, COLORREF&) { drawn.insert(item->Caption()); };
    List->BeginUpdate();
    Add("a")->AddSubItem("Updated");
    List->EndUpdate();
    Add("b")->AddSubItem("Not Updated");
    List->SetColumnWidth(1, 90);
    if (GetParam())
        Form->Show();
    else
        SetWindowPos(Form->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpUntil([&] { return drawn.count("a") && drawn.count("b"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(IsWindowVisible(List->Handle()));
    EXPECT_EQ(List->ColumnWidth(1), 90);
}

INSTANTIATE_TEST_SUITE_P(ShownBy, FirstShowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AShowRequest" : "APositionChange"; });

INSTANTIATE_TEST_SUITE_P(WalkEnds, HiddenChangesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DuringTheWalk" : "AfterTheWalk"; });

}  // namespace

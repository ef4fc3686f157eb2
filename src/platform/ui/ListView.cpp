#include "platform/ui/ListView.h"

#include "platform/WideText.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/PopupMenu.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {
int CALLBACK CompareCaptions(LPARAM a, LPARAM b, LPARAM) {
    return lstrcmpA(reinterpret_cast<TListItem*>(a)->Caption().c_str(),
                    reinterpret_cast<TListItem*>(b)->Caption().c_str());
}

// The caption's sort key in the thread's locale, compared byte by byte; empty when the system
// gives none.
std::string SortKey(const std::string& caption) {
    const LCID locale = GetThreadLocale();
    char stack[256];
    int size = LCMapStringA(locale, LCMAP_SORTKEY, caption.c_str(), -1, stack, sizeof stack);
    if (size > 0) return std::string(stack, static_cast<size_t>(size));
    size = LCMapStringA(locale, LCMAP_SORTKEY, caption.c_str(), -1, nullptr, 0);
    if (size <= 0) return {};
    std::string key(static_cast<size_t>(size), '\0');
    size = LCMapStringA(locale, LCMAP_SORTKEY, caption.c_str(), -1, key.data(), size);
    if (size <= 0) return {};
    key.resize(static_cast<size_t>(size));
    return key;
}

// Rows into lstrcmpA order of their captions, equal captions in the order they came. Sorted by
// sort keys, one system call per row instead of one per comparison; the order is then checked
// with lstrcmpA pair by pair (one call per row again), and wherever the two would disagree
// lstrcmpA sorts the rows itself.
void SortByCaption(std::vector<TListItem*>& rows) {
    const auto byLstrcmp = [](const TListItem* a, const TListItem* b) {
        return lstrcmpA(a->Caption().c_str(), b->Caption().c_str()) < 0;
    };
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        keys.emplace_back(SortKey(rows[i]->Caption()), i);
        if (keys.back().first.empty()) {
            std::stable_sort(rows.begin(), rows.end(), byLstrcmp);
            return;
        }
    }
    std::sort(keys.begin(), keys.end());   // the place breaks ties: stable
    std::vector<TListItem*> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        TListItem* row = rows[keys[i].second];
        if (i > 0) {
            const int order = lstrcmpA(sorted.back()->Caption().c_str(), row->Caption().c_str());
            if (order > 0 || (order == 0 && keys[i - 1].second > keys[i].second)) {
                std::stable_sort(rows.begin(), rows.end(), byLstrcmp);
                return;
            }
        }
        sorted.push_back(row);
    }
    rows.swap(sorted);
}
}  // namespace

void TListItem::SetCaption(const std::string& caption) {
    FCaption = caption;
    FOwner->RedrawRow(this);
    FOwner->Sort();
}

std::string TListItem::SubItem(int index) const {
    return index >= 0 && index < SubItemCount() ? FSubItems[static_cast<size_t>(index)] : std::string();
}

void TListItem::AddSubItem(const std::string& text) {
    FSubItems.push_back(text);
    FOwner->RedrawRow(this);
}

void TListItem::SetSubItem(int index, const std::string& text) {
    if (index < 0) return;
    // The control shows what the row holds (a cell never set shows nothing): no message for
    // the same text, as each is a round under Wine.
    if (index < SubItemCount() && FSubItems[static_cast<size_t>(index)] == text) return;
    if (index >= SubItemCount()) FSubItems.resize(static_cast<size_t>(index) + 1);
    FSubItems[static_cast<size_t>(index)] = text;
    FOwner->RedrawRow(this);
}

int TListItem::Index() const {
    if (FPending) return -1;
    if (FIndexHint >= 0) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = FIndexHint;
        if (SendMessageA(FOwner->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) &&
            item.lParam == reinterpret_cast<LPARAM>(this))
            return FIndexHint;
    }
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(this);
    FIndexHint = static_cast<int>(
        SendMessageA(FOwner->Handle(), LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    return FIndexHint;
}

bool TListItem::Selected() const {
    int index = Index();
    return index >= 0 &&
           (SendMessageA(FOwner->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

TListView::TListView(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent) {
    LoadCommonControls();
    FTabStop = true;
    Handle();
    // Not drawn until its form first shows (FormShowing): its columns, their widths, its size and
    // its first rows are set while the window is hidden, and each would make the control lay out
    // its header and ask for a repaint again (under Wine rounds to the window server each time).
    if (HWND root = GetAncestor(FHandle, GA_ROOT); root && !IsWindowVisible(root)) {
        FRepaintHeld = true;
        SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
    }
    SendMessageA(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    FHighContrast = HighContrastOn();
}

void TListView::CreateParams(TCreateParams& params) {
    params.ClassName = WC_LISTVIEWA;
    params.ExStyle = WS_EX_CLIENTEDGE;
    params.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                   LVS_NOSORTHEADER;
}

void TListView::AddColumn(const std::string& caption, int designWidth) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(caption.c_str());
    column.cx = DesignToPixels(designWidth);
    column.iSubItem = FColumns;
    SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(FColumns), reinterpret_cast<LPARAM>(&column));
    ++FColumns;
}

void TListView::ScaleControl(int fromDpi) {
    TWinControl::ScaleControl(fromDpi);
    // The user may have sized the columns: they keep their share of the design.
    for (int i = 0; i < FColumns; ++i) SetColumnWidth(i, MulDiv(ColumnWidth(i), Dpi(), fromDpi));
}

int TListView::ColumnWidth(int index) {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
}

void TListView::SetColumnWidth(int index, int width) {
    SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(width, 0));
}

int TListView::Count() { return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

TListItem* TListView::Item(int index) {
    // The rows move only by what this class sends (an insertion, a deletion, a sort), each of
    // which forgets the order; it is read back from the control once, at the first walk after.
    if (!FOrderKnown) {
        const int count = Count();
        FOrder.assign(static_cast<size_t>(std::max(count, 0)), nullptr);
        for (int i = 0; i < count; ++i) {
            LVITEMA item{};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            if (SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
                FOrder[static_cast<size_t>(i)] = reinterpret_cast<TListItem*>(item.lParam);
        }
        FOrderKnown = true;
    }
    return index >= 0 && static_cast<size_t>(index) < FOrder.size() ? FOrder[static_cast<size_t>(index)] : nullptr;
}

TListItem* TListView::Add() {
    FItems.push_back(std::unique_ptr<TListItem>(new TListItem(this)));
    TListItem* added = FItems.back().get();
    if (FUpdating > 0) {
        // Held in memory until EndUpdate, which gives the control the row whole.
        added->FPending = true;
        FPending.push_back(added);
        return added;
    }
    Insert(added, Count());
    // The first row takes the place of the empty text.
    if (Count() == 1 && !FEmptyText.empty()) InvalidateRect(FHandle, nullptr, TRUE);
    return added;
}

void TListView::Insert(TListItem* row, int at) {
    // The row's texts stay with the row: the control asks for those it draws (a screen's worth),
    // and its sub-items, never set, are asked for alike. A row of 800 costs one message, not four
    // with two notifications each.
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = at;
    item.pszText = LPSTR_TEXTCALLBACKA;
    item.lParam = reinterpret_cast<LPARAM>(row);
    FOrderKnown = false;
    row->FIndexHint = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void TListView::Delete(TListItem* item) {
    if (!item) return;
    if (item->FPending) {
        FPending.erase(std::remove(FPending.begin(), FPending.end(), item), FPending.end());
    } else {
        int index = item->Index();
        if (index < 0) return;
        FOrderKnown = false;
        SendMessageA(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    }
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; }),
                 FItems.end());
    if (Count() == 0 && !FEmptyText.empty()) InvalidateRect(FHandle, nullptr, TRUE);
}

TListItem* TListView::FindCaption(const std::string& caption) {
    TListItem* first = nullptr;
    int firstIndex = -1;
    for (const auto& item : FItems) {
        if (item->Caption() != caption) continue;
        // Equal captions: only the list's order tells which comes first.
        const int index = first ? item->Index() : -1;
        if (!first) {
            first = item.get();
        } else {
            if (firstIndex < 0) firstIndex = first->Index();
            if (index >= 0 && index < firstIndex) {
                first = item.get();
                firstIndex = index;
            }
        }
    }
    return first;
}

TListItem* TListView::Selected() {
    int index = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return index < 0 ? nullptr : Item(index);
}

void TListView::Select(TListItem* item) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    int index = item ? item->Index() : -1;
    if (index < 0) state.state = 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
}

void TListView::RedrawRow(TListItem* item) {
    if (item->FPending) return;
    // Held at the first change, so that a walk that changes nothing costs nothing.
    if (FHiddenChanges > 0 && !FRepaintHeld && FUpdating == 0) {
        HWND root = GetAncestor(Handle(), GA_ROOT);
        if (root && !IsWindowVisible(root)) {
            FRepaintHeld = true;
            SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
        }
    }
    // Not drawn while held: the release draws the whole list.
    if (FRepaintHeld || FUpdating > 0) return;
    const int index = item->Index();
    if (index >= 0) SendMessageA(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(index), static_cast<LPARAM>(index));
}

void TListView::GiveCellText(NMHDR* header) {
    // The A and W forms differ only in the type that pszText points to.
    auto& info = *reinterpret_cast<NMLVDISPINFOA*>(header);
    const bool wide = header->code == LVN_GETDISPINFOW;
    if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0) return;
    auto* row = reinterpret_cast<TListItem*>(info.item.lParam);
    if (!row) row = Item(info.item.iItem);
    const int column = info.item.iSubItem;
    const std::string text = !row ? std::string() : column == 0 ? row->Caption() : row->SubItem(column - 1);
    if (wide) {
        // As much as fits, as lstrcpyn gives the A form.
        const std::wstring whole = WideFromAnsi(text);
        const size_t n = std::min(whole.size(), static_cast<size_t>(info.item.cchTextMax - 1));
        auto* out = reinterpret_cast<wchar_t*>(info.item.pszText);
        std::copy_n(whole.data(), n, out);
        out[n] = L'\0';
    } else {
        lstrcpynA(info.item.pszText, text.c_str(), info.item.cchTextMax);
    }
}

void TListView::SetEmptyText(const std::string& text) {
    FEmptyText = text;
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TListView::WndProc(TMessage& message) {
    if (ReflectToChild(message)) return;
    if (message.Msg == WM_GETDLGCODE && message.LParam) {
        // Enter on the list is for the list (it activates the selected row), not for the
        // dialog navigation, which would turn it into a default-button press.
        const MSG* key = reinterpret_cast<const MSG*>(message.LParam);
        if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
            DefaultHandler(message);
            message.Result |= DLGC_WANTMESSAGE;
            return;
        }
    }
    if (message.Msg == WM_CONTEXTMENU && ContextMenu(message.LParam)) {
        // Handled here, not passed on to the parent.
        message.Result = 0;
        return;
    }
    DefaultHandler(message);
    switch (message.Msg) {
    case WM_DESTROY:
        // The control's rows go with it.
        FOrderKnown = false;
        break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        FHighContrast = HighContrastOn();
        InvalidateRect(FHandle, nullptr, TRUE);
        break;
    case WM_PAINT:
        if (!FEmptyText.empty() && Count() == 0) DrawEmptyText();
        break;
    case WM_SIZE:
        // The line is centred: a new width moves all of it.
        if (!FEmptyText.empty() && Count() == 0) InvalidateRect(FHandle, nullptr, TRUE);
        break;
    default:
        break;
    }
}

bool TListView::ContextMenu(LPARAM screenPoint) {
    if (!RowMenu) return false;
    if (screenPoint == -1) {
        // From the keyboard: under the selected row, as Windows places a keyboard context menu.
        TListItem* row = Selected();
        if (!row) return true;
        RECT rc{};
        rc.left = LVIR_BOUNDS;
        SendMessageA(FHandle, LVM_GETITEMRECT, static_cast<WPARAM>(row->Index()), reinterpret_cast<LPARAM>(&rc));
        ShowRowMenu(row, {rc.left + DesignToPixels(8), rc.bottom});
        return true;
    }
    POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    ScreenToClient(FHandle, &at);
    LVHITTESTINFO hit{};
    hit.pt = at;
    const int index = static_cast<int>(SendMessageA(FHandle, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (index >= 0 && (hit.flags & LVHT_ONITEM)) ShowRowMenu(Item(index), at);
    return true;
}

void TListView::ShowRowMenu(TListItem* row, POINT client) {
    if (!row || !RowMenu) return;
    if (!row->Selected()) Select(row);
    ClientToScreen(FHandle, &client);
    RowMenu->Popup(client.x, client.y, GetAncestor(FHandle, GA_ROOT));
}

void TListView::DrawEmptyText() {
    RECT rc;
    GetClientRect(FHandle, &rc);
    if (HWND header = reinterpret_cast<HWND>(SendMessageA(FHandle, LVM_GETHEADER, 0, 0))) {
        RECT hr;
        if (IsWindowVisible(header) && GetWindowRect(header, &hr)) rc.top += hr.bottom - hr.top;
    }
    rc.top += DesignToPixels(8);
    HDC dc = GetDC(FHandle);
    HGDIOBJ old = SelectObject(dc, DesignFont(Dpi()));
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, FEmptyText.c_str(), -1, &rc, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    ReleaseDC(FHandle, dc);
}

void TListView::Sort() {
    if (FUpdating > 0) return;
    FOrderKnown = false;
    SendMessageA(Handle(), LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareCaptions));
}

void TListView::BeginUpdate() {
    if (FUpdating++ > 0) return;
    SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
    if (FUpdating == 0 || --FUpdating > 0) return;
    // Rows into an empty list go in already sorted, so their places are known and no sort of
    // the control follows; otherwise they are appended and the control sorts once.
    const int before = Count();
    if (before == 0) SortByCaption(FPending);
    int at = before;
    bool inPlace = before == 0;
    for (TListItem* row : FPending) {
        row->FPending = false;
        Insert(row, at);
        inPlace = inPlace && row->FIndexHint == at;
        ++at;
    }
    if (before > 0) {
        Sort();
    } else if (inPlace) {
        // Each went where it was put: the control's order is the sorted one, with no need to
        // read it back row by row at the next walk.
        FOrder = FPending;
        FOrderKnown = true;
    }
    FPending.clear();
    if (FRepaintHeld) return;
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TListView::BeginHiddenChanges() { ++FHiddenChanges; }

void TListView::EndHiddenChanges() {
    if (FHiddenChanges == 0 || --FHiddenChanges > 0) return;
    ReleaseRepaint();
}

void TListView::FormShowing() { ReleaseRepaint(); }

void TListView::ReleaseRepaint() {
    if (!FRepaintHeld) return;
    FRepaintHeld = false;
    // Under an update the list is repainted at its end.
    if (FUpdating > 0) return;
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TListView::NotifyNotify(NMHDR* header, LRESULT& result) {
    if (header->code == NM_DBLCLK) {
        // On a row only: a double click on the empty part of the list activates nothing.
        TListItem* row = Item(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        if (!row || !OnItemActivate) return;
        if (!row->Selected()) Select(row);
        OnItemActivate(this);
        return;
    }
    if (header->code == NM_RETURN) {
        if (OnItemActivate && Selected()) OnItemActivate(this);
        return;
    }
    if (header->code == NM_RCLICK && RowMenu) {
        // The list's own right click names the row it hit; handled here, the list sends no
        // WM_CONTEXTMENU after it (whose point need not be the click's).
        const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
        ShowRowMenu(Item(click->iItem), click->ptAction);
        result = TRUE;
        return;
    }
    if (header->code == LVN_GETDISPINFOA || header->code == LVN_GETDISPINFOW) {
        GiveCellText(header);
        return;
    }
    if (header->code == LVN_KEYDOWN) {
        if (OnKeyDown) OnKeyDown(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
        return;
    }
    if (header->code != NM_CUSTOMDRAW || !OnItemColours || FHighContrast) return;
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        if (auto* item = reinterpret_cast<TListItem*>(draw->nmcd.lItemlParam))
            OnItemColours(item, draw->clrText, draw->clrTextBk);
        result = CDRF_DODEFAULT;
    }
}

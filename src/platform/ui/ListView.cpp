#include "platform/ui/ListView.h"

#include <commctrl.h>

#include <algorithm>

namespace {
int CALLBACK CompareCaptions(LPARAM a, LPARAM b, LPARAM) {
    return lstrcmpA(reinterpret_cast<TListItem*>(a)->Caption().c_str(),
                    reinterpret_cast<TListItem*>(b)->Caption().c_str());
}
}  // namespace

void TListItem::SetCaption(const std::string& caption) {
    FCaption = caption;
    FOwner->SetCellText(this, 0, caption);
    FOwner->Sort();
}

std::string TListItem::SubItem(int index) const {
    return index >= 0 && index < SubItemCount() ? FSubItems[static_cast<size_t>(index)] : std::string();
}

void TListItem::AddSubItem(const std::string& text) {
    FSubItems.push_back(text);
    FOwner->SetCellText(this, SubItemCount(), text);
}

void TListItem::SetSubItem(int index, const std::string& text) {
    if (index < 0) return;
    if (index >= SubItemCount()) FSubItems.resize(static_cast<size_t>(index) + 1);
    FSubItems[static_cast<size_t>(index)] = text;
    FOwner->SetCellText(this, index + 1, text);
}

int TListItem::Index() const {
    // Filling the list: rows stay where they were added until the update ends, so no search.
    if (FOwner->FUpdating > 0 && FOwner->FHintsValid && FIndexHint >= 0) return FIndexHint;
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(this);
    return static_cast<int>(
        SendMessageA(FOwner->Handle(), LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

bool TListItem::Selected() const {
    int index = Index();
    return index >= 0 &&
           (SendMessageA(FOwner->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

TListView::TListView(TComponent* AOwner, TWinControl* AParent) : TWinControl(AOwner, AParent) {
    static bool initialised = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)initialised;
    FTabStop = true;
    Handle();
    SendMessageA(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

void TListView::CreateParams(TCreateParams& params) {
    params.ClassName = WC_LISTVIEWA;
    params.ExStyle = WS_EX_CLIENTEDGE;
    params.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                   LVS_NOSORTHEADER;
}

void TListView::AddColumn(const std::string& caption, int width) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(caption.c_str());
    column.cx = width;
    column.iSubItem = FColumns;
    SendMessageA(Handle(), LVM_INSERTCOLUMNA, static_cast<WPARAM>(FColumns), reinterpret_cast<LPARAM>(&column));
    ++FColumns;
}

int TListView::ColumnWidth(int index) {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
}

void TListView::SetColumnWidth(int index, int width) {
    SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(width, 0));
}

int TListView::Count() { return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

TListItem* TListView::Item(int index) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<TListItem*>(item.lParam);
}

TListItem* TListView::Add() {
    FItems.push_back(std::unique_ptr<TListItem>(new TListItem(this)));
    TListItem* added = FItems.back().get();
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    item.iItem = Count();
    item.pszText = const_cast<char*>("");
    item.lParam = reinterpret_cast<LPARAM>(added);
    added->FIndexHint = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    return added;
}

void TListView::Delete(TListItem* item) {
    int index = item ? item->Index() : -1;
    if (index < 0) return;
    SendMessageA(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    FHintsValid = false;
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; }),
                 FItems.end());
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

void TListView::SetCellText(TListItem* item, int column, const std::string& text) {
    int index = item->Index();
    if (index < 0) return;
    LVITEMA cell{};
    cell.iSubItem = column;
    cell.pszText = const_cast<char*>(text.c_str());
    SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
}

void TListView::Sort() {
    if (FUpdating > 0) return;
    SendMessageA(Handle(), LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareCaptions));
}

void TListView::BeginUpdate() {
    if (FUpdating++ > 0) return;
    FHintsValid = true;
    for (const auto& item : FItems) item->FIndexHint = -1;  // placed before: only a search tells
    SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
    if (FUpdating == 0 || --FUpdating > 0) return;
    Sort();
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

#pragma once
// A report-style list whose rows stay sorted by caption (lstrcmpA), sorted again whenever a
// caption is set. One row at most is selected; captions are not edited in place and the column
// headers sort nothing.
#include "platform/ui/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TListView;
class TPopupMenu;

class TListItem {
public:
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    int SubItemCount() const { return static_cast<int>(FSubItems.size()); }
    std::string SubItem(int index) const;
    void AddSubItem(const std::string& text);
    void SetSubItem(int index, const std::string& text);
    // Position in the sorted list, or -1 once deleted.
    int Index() const;
    bool Selected() const;

private:
    friend class TListView;
    explicit TListItem(TListView* owner) : FOwner(owner) {}
    TListView* FOwner;
    std::string FCaption;
    std::vector<std::string> FSubItems;
    // Where the row stood when last looked up; checked before use, since a sort or a deletion
    // moves rows. Spares a search of the whole list for most lookups.
    mutable int FIndexHint = -1;
    // Added between BeginUpdate and EndUpdate: not in the control yet.
    bool FPending = false;
};

class TListView : public TWinControl {
public:
    TListView(TComponent* AOwner, TWinControl* AParent);

    // The width in design pixels.
    void AddColumn(const std::string& caption, int designWidth);
    int ColumnCount() const { return FColumns; }
    // Real pixels.
    int ColumnWidth(int index);
    void SetColumnWidth(int index, int width);

    int Count();
    // The row at a position of the list's order, or nullptr; known in memory from the control's
    // order after its last change, so that a walk sends no message per row.
    TListItem* Item(int index);
    // A new row at the end, with an empty caption; setting the caption moves it into place.
    TListItem* Add();
    void Delete(TListItem* item);
    TListItem* Selected();
    void Select(TListItem* item);
    // The first row in list order whose caption is exactly caption, or nullptr; found among the
    // rows in memory, without a message per row.
    TListItem* FindCaption(const std::string& caption);
    // Every row, in no particular order, without a message per row: for what counts rows rather
    // than walks them in the list's order.
    template <class Visit>
    void ForEachRow(Visit&& visit) const {
        for (const auto& item : FItems) visit(static_cast<const TListItem&>(*item));
    }
    // Between these, captions set sort nothing and nothing is drawn; EndUpdate sorts once. For
    // filling the list with many rows at once: a row added in between is kept in memory (its
    // Index is -1, Count and Item do not see it yet) and reaches the control whole, with its
    // caption and sub-items, at EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    // Between these, while the list's window is hidden (the program in the tray), a cell that
    // changes asks the control for no repaint of its own (under Wine each such request is a round
    // to the window server); from the first such change, the list is repainted whole at the last
    // EndHiddenChanges, or as soon as its form is about to be shown (FormShowing), whichever
    // comes first. The cells hold their texts throughout. For a walk that may change many rows.
    void BeginHiddenChanges();
    void EndHiddenChanges();

    // Colours of a row as it is drawn (custom draw); left as they come, the row is drawn as usual.
    // Not asked under a high-contrast scheme, whose colours every row keeps; the scheme is read
    // when the list is made and again when the system's colours or settings change.
    std::function<void(TListItem* item, COLORREF& text, COLORREF& background)> OnItemColours;
    bool HighContrast() const { return FHighContrast; }

    // The name an accessibility client reads for the list (its window text, which it never shows).
    void SetAccessibleName(const std::string& name) { SetText(name); }

    // A key pressed while the list has the focus (LVN_KEYDOWN), before the list moves its selection.
    std::function<void(WORD key)> OnKeyDown;

    // Not owned. Opened by a right click on a row (which selects the row), and by Shift+F10 or the
    // context-menu key for the selected row; a right click on empty space, or the keyboard with
    // no row selected, opens nothing. Its items act on the selected row.
    TPopupMenu* RowMenu = nullptr;

    // A grey line that the list draws while it has no rows; it is no row (not counted, never
    // found, never selected).
    void SetEmptyText(const std::string& text);
    const std::string& EmptyText() const { return FEmptyText; }

    // Runs for a double click on a row and for Enter while a row is selected; the row is then
    // the selected one.
    TNotifyEvent OnItemActivate;

    void WndProc(TMessage& message) override;
    void FormShowing() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void ScaleControl(int fromDpi) override;
    void NotifyNotify(NMHDR* header, LRESULT& result) override;
    bool ContextMenu(LPARAM screenPoint) override;

private:
    friend class TListItem;
    void Sort();
    // The control asks the row for its texts when it draws them (LPSTR_TEXTCALLBACK): a change
    // of one only asks for the row to be drawn again.
    void RedrawRow(TListItem* item);
    // Answers the control's LVN_GETDISPINFO (A or W) from the row.
    void GiveCellText(NMHDR* header);
    // The row into the control at position at; its index hint is where it went.
    void Insert(TListItem* row, int at);
    void DrawEmptyText();
    // The row's menu at a point of the list, with the row selected; nothing for no row.
    void ShowRowMenu(TListItem* row, POINT client);
    bool FHighContrast = false;
    int FColumns = 0;
    std::string FEmptyText;
    int FUpdating = 0;
    int FHiddenChanges = 0;
    bool FRepaintHeld = false;
    void ReleaseRepaint();
    std::vector<std::unique_ptr<TListItem>> FItems;
    std::vector<TListItem*> FPending;  // added during an update, in the order added
    // The control's rows in its order, as last read back; a walk of the list (Item) reads from
    // here, not with a message per row.
    std::vector<TListItem*> FOrder;
    bool FOrderKnown = false;
};

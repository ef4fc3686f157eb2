#pragma once
// A report-style list whose rows stay sorted by caption (lstrcmpA), sorted again whenever a
// caption is set. One row at most is selected; captions are not edited in place and the column
// headers sort nothing.
#include "platform/ui/Controls.h"

#include <memory>
#include <string>
#include <vector>

class TListView;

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
    int FIndexHint = -1;  // its position when added, good while an update sorts nothing
    std::string FCaption;
    std::vector<std::string> FSubItems;
};

class TListView : public TWinControl {
public:
    TListView(TComponent* AOwner, TWinControl* AParent);

    void AddColumn(const std::string& caption, int width);
    int ColumnCount() const { return FColumns; }
    int ColumnWidth(int index);
    void SetColumnWidth(int index, int width);

    int Count();
    TListItem* Item(int index);
    // A new row at the end, with an empty caption; setting the caption moves it into place.
    TListItem* Add();
    void Delete(TListItem* item);
    TListItem* Selected();
    void Select(TListItem* item);
    // The first row in list order whose caption is exactly caption, or nullptr; found among the
    // rows in memory, without a message per row.
    TListItem* FindCaption(const std::string& caption);
    // Between these, captions set sort nothing and nothing is drawn; EndUpdate sorts once. For
    // filling the list with many rows at once.
    void BeginUpdate();
    void EndUpdate();

protected:
    void CreateParams(TCreateParams& params) override;

private:
    friend class TListItem;
    void Sort();
    void SetCellText(TListItem* item, int column, const std::string& text);
    int FColumns = 0;
    int FUpdating = 0;
    bool FHintsValid = false;  // no row moved since the update began
    std::vector<std::unique_ptr<TListItem>> FItems;
};

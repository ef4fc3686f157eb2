#pragma once
// A context menu that pops up at a screen position. Items are addressed by their position.
#include "platform/Win.h"

#include "platform/ui/Component.h"

#include <string>
#include <vector>

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Adds an item; its click handler runs when it is chosen. Returns its position.
    int Add(const std::string& caption, TNotifyEvent onClick);
    int AddSeparator();
    // The item shown in bold, which a double click on the owner would choose.
    void SetDefault(int index);
    void SetChecked(int index, bool checked);
    bool Checked(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    std::string Caption(int index) const;
    HMENU Handle() const { return FMenu; }

    // Runs before every popup, so that items can show the state of the moment.
    TNotifyEvent OnPopup;
    // Shows the menu at (x, y) in screen coordinates for the given window and runs the chosen item.
    void Popup(int x, int y, HWND owner);
    // Runs the item's handler as choosing it in the menu does.
    void Click(int index);
    int PopupCount() const { return FPopups; }

private:
    HMENU FMenu;
    std::vector<TNotifyEvent> FItems;   // by position; a separator has none
    int FPopups = 0;
};

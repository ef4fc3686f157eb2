#pragma once
// A context menu that pops up at a screen position.
#include "platform/Win.h"

#include "platform/ui/Component.h"

#include <string>
#include <vector>

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Adds an item; its click handler runs when it is chosen.
    void Add(const std::string& caption, TNotifyEvent onClick);
    // Shows the menu at (x, y) in screen coordinates for the given window and runs the chosen item.
    void Popup(int x, int y, HWND owner);
    int PopupCount() const { return FPopups; }

private:
    HMENU FMenu;
    std::vector<TNotifyEvent> FItems;
    int FPopups = 0;
};

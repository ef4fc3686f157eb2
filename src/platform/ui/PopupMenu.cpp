/*
 * Keeps a Win32 menu and a list of click handlers in step, so that a position means the same item
 * in both. Popup runs OnPopup, tracks the menu until it closes, and turns the returned command
 * back into a position for Click.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/ModalLoop.h"

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FMenu(CreatePopupMenu()) {}

TPopupMenu::~TPopupMenu() {
    if (FMenu) DestroyMenu(FMenu);
}

// An item's command is its position plus one, so that 0 stays "nothing chosen".
int TPopupMenu::Add(const std::string& caption, TNotifyEvent onClick) {
    FItems.push_back(std::move(onClick));
    AppendMenuA(FMenu, MF_STRING, FItems.size(), caption.c_str());
    return Count() - 1;
}

int TPopupMenu::AddSeparator() {
    // The empty entry keeps later positions aligned: after one item and this separator, the next
    // item has position 2 and command 3.
    FItems.push_back(nullptr);
    AppendMenuA(FMenu, MF_SEPARATOR, 0, nullptr);
    return Count() - 1;
}

void TPopupMenu::SetDefault(int index) { SetMenuDefaultItem(FMenu, static_cast<UINT>(index), TRUE); }

void TPopupMenu::SetChecked(int index, bool checked) {
    CheckMenuItem(FMenu, static_cast<UINT>(index), MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool TPopupMenu::Checked(int index) const {
    return (GetMenuState(FMenu, static_cast<UINT>(index), MF_BYPOSITION) & MF_CHECKED) != 0;
}

std::string TPopupMenu::Caption(int index) const {
    char text[256] = {};
    GetMenuStringA(FMenu, static_cast<UINT>(index), text, sizeof(text), MF_BYPOSITION);
    return text;
}

void TPopupMenu::Popup(int x, int y, HWND owner) {
    ++FPopups;
    if (OnPopup) OnPopup(this);
    UINT chosen = 0;
    {
        // The inner scope ends this menu's modal count before Click runs, so the chosen handler is
        // not counted as inside the menu's loop.
        TModalLoop loop;
        chosen = static_cast<UINT>(
            TrackPopupMenu(FMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    }
    if (chosen >= 1) Click(static_cast<int>(chosen) - 1);
}

void TPopupMenu::Click(int index) {
    if (index < 0 || index >= Count()) return;
    // A copy: the handler may change the menu.
    if (TNotifyEvent handler = FItems[static_cast<size_t>(index)]) handler(this);
}

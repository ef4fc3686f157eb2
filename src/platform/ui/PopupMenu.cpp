#include "platform/ui/PopupMenu.h"

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FMenu(CreatePopupMenu()) {}

TPopupMenu::~TPopupMenu() {
    if (FMenu) DestroyMenu(FMenu);
}

void TPopupMenu::Add(const std::string& caption, TNotifyEvent onClick) {
    FItems.push_back(std::move(onClick));
    AppendMenuA(FMenu, MF_STRING, FItems.size(), caption.c_str());
}

void TPopupMenu::Popup(int x, int y, HWND owner) {
    ++FPopups;
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(FMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    if (chosen >= 1 && chosen <= FItems.size() && FItems[chosen - 1]) FItems[chosen - 1](this);
}

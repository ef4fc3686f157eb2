/*
 * A TIcon owns its handle and replaces it through SetHandle, which destroys the old icon;
 * ClassIcon instead keeps one shared icon per id and size.
 */
#include "platform/ui/Icon.h"

#include <map>
#include <utility>

namespace {
HICON LoadResourceIcon(int id, int size) {
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}
}  // namespace

TIcon::~TIcon() { SetHandle(nullptr); }

void TIcon::SetHandle(HICON icon) {
    if (FHandle && FHandle != icon) DestroyIcon(FHandle);
    FHandle = icon;
}

void TIcon::Assign(const TIcon* other) {
    if (other == this) return;
    // Copied, so that each object destroys only its own handle.
    SetHandle(other && !other->Empty() ? CopyIcon(other->Handle()) : nullptr);
}

bool TIcon::LoadFromResource(int id, int size) {
    HICON icon = LoadResourceIcon(id, size);
    // A failed load still clears the previous icon.
    SetHandle(icon);
    return icon != nullptr;
}

HICON ClassIcon(int id, int size) {
    static std::map<std::pair<int, int>, HICON> kept;
    // The map keeps this handle, so callers must not destroy it.
    HICON& icon = kept[{id, size}];
    if (!icon) icon = LoadResourceIcon(id, size);
    return icon;
}

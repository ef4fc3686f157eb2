#pragma once
// An icon picture that owns its handle; assigning copies the picture.
#include "platform/Win.h"

#include "platform/ui/Component.h"

class TIcon : public TObject {
public:
    TIcon() = default;
    ~TIcon() override;

    bool Empty() const { return FHandle == nullptr; }
    HICON Handle() const { return FHandle; }
    // Takes ownership of the handle.
    void SetHandle(HICON icon);
    // Copies the other icon's picture; an absent or empty one empties this icon.
    void Assign(const TIcon* other);
    // Loads the icon resource of the running module at the given size.
    bool LoadFromResource(int id, int size);

private:
    HICON FHandle = nullptr;
};

// The icon resource of the running module at the given size, loaded once and kept for the life
// of the process: for a window class, which outlives any one form or application object. Each
// size is its own load (a shared load may hand back the size asked for first).
HICON ClassIcon(int id, int size);

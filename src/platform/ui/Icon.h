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

#pragma once
// The component model: an owner keeps the components it owns in creation order and destroys
// them, last to first, when it goes.
#include <functional>
#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    // Destroys a component the way an owner does: BeforeDestruction first (while the object is
    // whole, so handlers can still reach every field), then the destructor.
    static void Free(TComponent* component);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }

    // Called once the owner's design has been read in full.
    virtual void Loaded() {}
    // The component lives in a form designer rather than in a running program.
    bool Designing() const { return FDesigning; }
    void SetDesigning(bool value) { FDesigning = value; }

    std::string Name;

protected:
    // Runs before the destructor of the most derived class.
    virtual void BeforeDestruction() {}
    // Destroys the owned components from the last to the first; each is taken out of the list
    // and its owner cleared before its destructor runs.
    void DestroyComponents();
    // Calls Loaded on every owned component, in creation order.
    void LoadedComponents();

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    bool FDesigning = false;
};

/*
 * Enters each component in its owner's list and takes it out again on destruction, so that it can
 * be freed directly or along with its owner.
 */
#include "platform/ui/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) {
        auto& list = FOwner->FComponents;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FOwner = nullptr;
    }
}

void TComponent::Free(TComponent* component) {
    if (!component) return;
    component->BeforeDestruction();
    delete component;
}

void TComponent::DestroyComponents() {
    // The list is read afresh on each turn, because a handler run by Free may add or free
    // siblings.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        last->FOwner = nullptr;
        Free(last);
    }
}

void TComponent::LoadedComponents() {
    // Index walk: a Loaded handler may create further components.
    for (size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->Loaded();
}

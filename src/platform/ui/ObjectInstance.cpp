/*
 * Binds methods to plain window procedures through a fixed table. MakeObjectInstance stores the
 * method in the first free slot and returns that slot's trampoline, which passes its number to
 * Dispatch to find the method again. FreeObjectInstance empties the slot, so the same procedure
 * can later serve another method.
 */
#include "platform/ui/ObjectInstance.h"

#include "core/Exception.h"
#include "platform/ui/Application.h"

#include <array>
#include <utility>

namespace {

constexpr int kSlots = 64;
std::array<TWndMethod, kSlots> gMethods;

LRESULT Dispatch(int slot, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // Nothing may unwind through the window manager's frames.
    try {
        // A copy, so a method that frees its own slot does not destroy itself while running; an
        // empty slot leaves Result at 0.
        TWndMethod method = gMethods[static_cast<size_t>(slot)];
        if (method) method(message);
    } catch (const std::exception& e) {
        HandleEscapedException(e);
    } catch (...) {
        HandleEscapedException(Exception("Unknown error"));
    }
    return message.Result;
}

// A WNDPROC receives no context pointer, so each slot number is compiled into a function of its
// own.
template <int N>
LRESULT CALLBACK Trampoline(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Dispatch(N, msg, wParam, lParam);
}

template <int... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
    return {&Trampoline<N>...};
}

const std::array<WNDPROC, kSlots> gTrampolines = MakeTable(std::make_integer_sequence<int, kSlots>{});

}  // namespace

WNDPROC MakeObjectInstance(TWndMethod method) {
    for (int i = 0; i < kSlots; ++i) {
        if (!gMethods[static_cast<size_t>(i)]) {
            gMethods[static_cast<size_t>(i)] = std::move(method);
            return gTrampolines[static_cast<size_t>(i)];
        }
    }
    throw Exception("Out of object instances");
}

void FreeObjectInstance(WNDPROC instance) {
    for (int i = 0; i < kSlots; ++i) {
        if (gTrampolines[static_cast<size_t>(i)] == instance) {
            gMethods[static_cast<size_t>(i)] = nullptr;
            return;
        }
    }
}

int ObjectInstancesInUse() {
    int n = 0;
    for (const auto& m : gMethods)
        if (m) ++n;
    return n;
}

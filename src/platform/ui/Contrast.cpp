/*
 * Tells whether high contrast is on, asking a replaceable handler if one is set and otherwise the
 * system, anew on each call.
 */
#include "platform/ui/Contrast.h"

#include "platform/Win.h"

namespace {
THighContrastHandler& Handler() {
    static THighContrastHandler handler;
    return handler;
}
}  // namespace

bool HighContrastOn() {
    if (Handler()) return Handler()();
    HIGHCONTRASTA contrast{};
    contrast.cbSize = sizeof(contrast);
    // A failed query counts as high contrast being off.
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

THighContrastHandler SetHighContrastHandler(THighContrastHandler handler) {
    THighContrastHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

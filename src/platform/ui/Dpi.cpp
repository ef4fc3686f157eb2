/*
 * Finds a DPI by falling back in steps: the window's own, then the system's, then the screen
 * device context's, then 96, so that scaling gets a nonzero value.
 */
#include "platform/ui/Dpi.h"

#include <map>

namespace {
using GetDpiForWindow_t = UINT(WINAPI*)(HWND);
using GetDpiForSystem_t = UINT(WINAPI*)();

template <class F>
F User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    // Null when this Windows lacks the function, which sends the caller to its fallback.
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

int ScreenLogPixels() {
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : kDesignDpi;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : kDesignDpi;
}
}  // namespace

int SystemDpi() {
    static const GetDpiForSystem_t getDpiForSystem = User32Function<GetDpiForSystem_t>("GetDpiForSystem");
    if (getDpiForSystem)
        if (UINT dpi = getDpiForSystem()) return static_cast<int>(dpi);
    return ScreenLogPixels();
}

int WindowDpi(HWND wnd) {
    static const GetDpiForWindow_t getDpiForWindow = User32Function<GetDpiForWindow_t>("GetDpiForWindow");
    if (getDpiForWindow && wnd)
        if (UINT dpi = getDpiForWindow(wnd)) return static_cast<int>(dpi);
    return SystemDpi();
}

HFONT DesignFont(int dpi) {
    static std::map<int, HFONT> fonts;
    // Callers share this font, so none may delete it; a failed creation leaves null and is tried
    // again.
    HFONT& font = fonts[dpi];
    // A negative height sets the character height: -11 at 96 DPI, -16 at 144.
    if (!font)
        font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           "MS Sans Serif");
    return font;
}

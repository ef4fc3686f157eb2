#pragma once
// Pixels per inch. The windows are designed at 96; every position, size and font is scaled to
// the DPI of the window it is on. The per-monitor functions of newer Windows are looked up at run
// time, so the program still starts (system-aware) on a Windows that lacks them.
#include "platform/Win.h"

constexpr int kDesignDpi = 96;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// The DPI of the system: what windows get where a window's own DPI cannot be asked for.
int SystemDpi();
// The DPI of a window (of the monitor it is on, for a per-monitor aware program).
int WindowDpi(HWND wnd);

inline int ScaleForDpi(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }
inline int UnscaleForDpi(int pixels, int dpi) { return MulDiv(pixels, kDesignDpi, dpi); }

// The program's font at a DPI: "MS Sans Serif", 8 points (11 pixels high at 96). One font object
// per DPI, kept for the whole run.
HFONT DesignFont(int dpi);

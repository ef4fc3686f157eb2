#pragma once
// The common controls, version 6 through the program's manifest, loaded on the first call and
// kept for the life of the process. Loaded rather than imported, and by the application after its
// first window: under Wine an imported copy loads with the theme library while the process starts
// and takes the display's set-up with it there; loaded once the process has a window, the start
// was 5-8 ms shorter at the median of paired starts. Not on a second thread: beside the first
// window's creation that load hangs under Wine.
bool LoadCommonControls();

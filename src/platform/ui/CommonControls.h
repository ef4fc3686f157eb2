#pragma once
// The common controls, version 6 through the program's manifest, loaded on the first call and
// kept for the life of the process. Loaded rather than imported, and by the application after its
// first window: under Wine an imported copy loads with the theme library while the process starts
// and takes the display's set-up with it there, about 10 ms more than the same load made once the
// process has a window.
bool LoadCommonControls();

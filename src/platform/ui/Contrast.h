#pragma once
// Whether the system draws in a high-contrast scheme: then colours of the program's own give way
// to the system's. Tests answer it in place of the system (the scheme cannot be set under Wine).
#include <functional>

bool HighContrastOn();

using THighContrastHandler = std::function<bool()>;
// Replaces the system's answer (an empty handler puts it back); returns the previous handler.
THighContrastHandler SetHighContrastHandler(THighContrastHandler handler);

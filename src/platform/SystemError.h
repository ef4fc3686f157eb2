#pragma once
// The cause of a failed Windows or Windows Sockets call, as an exception carries it.
#include "core/Exception.h"

#include <string>

// The system's text for an error code (FormatMessage, without the closing line break) in UTF-8,
// or empty when the system has none for it.
std::string SystemErrorText(unsigned long code);
// The code with its text.
ErrorCause SystemCause(unsigned long code);
// GetLastError() of this thread with its text; read it before any other call can change it.
ErrorCause LastSystemCause();

#include "platform/SystemError.h"

#include "core/Ascii.h"
#include "platform/Win.h"

std::string SystemErrorText(unsigned long code) {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
    return std::string(ascii::Trim(std::string_view(buffer, length), " \t\r\n"));
}

ErrorCause SystemCause(unsigned long code) { return ErrorCause{code, SystemErrorText(code)}; }

ErrorCause LastSystemCause() { return SystemCause(GetLastError()); }

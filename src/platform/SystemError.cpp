#include "platform/SystemError.h"

#include "core/Ascii.h"
#include "platform/WideText.h"
#include "platform/Win.h"

// UTF-8, as the message it goes with (a localised text need not fit the ANSI code page).
std::string SystemErrorText(unsigned long code) {
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, nullptr);
    const std::string text = Utf8FromWide(std::wstring_view(buffer, length));
    return std::string(ascii::Trim(text, " \t\r\n"));
}

ErrorCause SystemCause(unsigned long code) { return ErrorCause{code, SystemErrorText(code)}; }

ErrorCause LastSystemCause() { return SystemCause(GetLastError()); }

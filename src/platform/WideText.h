#pragma once
// Three forms of text meet in the program. Its own texts are bytes in the ANSI code page, like the
// files it reads and writes (the settings file, the update log) and the controls it fills. Paths
// are UTF-16, as Windows keeps them, so any folder name works. A text that can name a path (an
// exception's message, a box's text) is UTF-8, shown through the wide API. These are the ways
// between them.
#include <string>
#include <string_view>

std::wstring WideFromAnsi(std::string_view ansi);
// Bytes that are no UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::string Utf8FromAnsi(std::string_view ansi);
// UTF-8 as bytes of the ANSI code page, for a file whose bytes are in that code page: a character
// the code page cannot hold is written as "\u{<hex code point>}" (never as "?" or a look-alike),
// and bytes that are no UTF-8 are kept as they came.
std::string AnsiForFile(std::string_view utf8);

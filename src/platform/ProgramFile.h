#pragma once
// The running program's own file, found here and nowhere else: its full path through the wide
// API, however long. The settings file, the update log and the Run value are named after it, so
// a copy in any folder (any name, any depth) finds its own files.
#include <string>

// "C:\...\ORBU.exe" as Windows gives it, or the test's stand-in while one is set.
std::wstring ProgramFile();
// The folder of ProgramFile(), with its closing backslash.
std::wstring ProgramFolder();
// Tests give the program a file of their own (it need not exist), so that its settings and its
// log go to a folder of theirs; empty puts the real one back.
void SetProgramFileForTest(std::wstring path);

// The form of a full path that the file functions take at any length: from MAX_PATH characters
// on, "\\?\C:\..." or "\\?\UNC\server\..." (which turns normalisation off, so only for a path
// that GetFullPathNameW has made full); shorter paths unchanged.
std::wstring LongPathForm(const std::wstring& fullPath);
// GetFullPathNameW, any length; the name unchanged when the system cannot make it full.
std::wstring FullPathName(const std::wstring& name);

#pragma once
// Starting the program at logon: a value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run
// that holds the quoted full path of the running exe.
#include <string>

// The value holds this program's quoted path (a value that names another copy does not count).
bool StartsWithWindows();
// Writes or removes the value; throws Exception when the registry refuses, its result code the cause.
void SetStartWithWindows(bool on);
// The value's name, "ORBU"; tests use a name of their own so that runs side by side keep apart.
std::string RunValueName();
void SetRunValueNameForTest(const std::string& name);
// The value's data: the program file's full path (platform/ProgramFile.h) in double quotes.
std::wstring RunCommand();

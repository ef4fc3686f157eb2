#pragma once
// A fresh folder per test, removed with its files afterwards, and the whole-file helpers every
// test reads and writes with. Paths are wide, as Windows keeps them; the tests that drive the
// ANSI API get the ANSI form of a plainly named folder.
#include "platform/Win.h"

#include <string>
#include <vector>

namespace orbu::test {

// "Ünïcode-日本-😀": characters the ANSI code page cannot spell (Latin-1, CJK, an emoji beyond
// the basic plane).
inline const std::wstring kForeignName = L"\u00DCn\u00EFcode-\u65E5\u672C-\U0001F600";

enum class FolderName {
    Plain,     // ASCII only, so it has an ANSI form
    Foreign,   // holds kForeignName
};

class TempFolder {
public:
    // A fresh folder under the temp folder; deep: folders named after kForeignName nested in it
    // until its path is longer than MAX_PATH.
    explicit TempFolder(FolderName name = FolderName::Plain, bool deep = false);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Removes it with every file (read-only ones too) and folder in it.
    ~TempFolder();

    // The innermost folder.
    const std::wstring& Path() const { return FPath; }
    std::wstring File(const std::wstring& name) const { return FPath + L"\\" + name; }
    // The ANSI forms, for the ANSI API; a folder the code page cannot spell has none (throws).
    const std::string& AnsiPath() const;
    std::string File(const std::string& name) const { return AnsiPath() + "\\" + name; }
    std::string File(const char* name) const { return File(std::string(name)); }
    // The names of the files in it, sorted.
    std::vector<std::wstring> Names() const;

private:
    std::wstring FRoot;   // the folder made under the temp folder
    std::wstring FPath;   // the innermost one
    std::string FAnsiPath;   // empty when the code page cannot spell FPath
};

// A file's path as a test holds it: wide, or in the ANSI code page.
class FilePath {
public:
    FilePath(std::wstring wide) : FWide(std::move(wide)) {}
    FilePath(const wchar_t* wide) : FWide(wide) {}
    FilePath(const std::string& ansi);
    FilePath(const char* ansi) : FilePath(std::string(ansi)) {}
    const std::wstring& Wide() const { return FWide; }

private:
    std::wstring FWide;
};

// "/x/y" (a path as the Unix side gives it: ctest, CMake) to "Z:\x\y"; other paths unchanged.
std::string WindowsPath(const std::string& path);

// The whole file, whoever else holds it open; throws when it cannot be opened.
std::string ReadBytes(const FilePath& path);
// Replaces the whole file; throws when it cannot.
void WriteBytes(const FilePath& path, const std::string& bytes);
bool FileExists(const FilePath& path);
// The whole file, empty when there is none or it cannot be read.
std::string FileText(const FilePath& path);

// Text as an editor saves it as "Unicode": UTF-16 LE after its byte-order mark.
std::string Utf16Bytes(const std::wstring& text);

// Removes folder with every file and folder in it.
void RemoveTree(const std::wstring& folder);
// Every file or folder name under root, at any depth, that holds a "?": what an ANSI call would
// have made of a name it cannot spell.
std::vector<std::wstring> NamesWithQuestionMarks(const std::wstring& root);

// A handle that another program would hold on the file.
class HeldFile {
public:
    HeldFile(const FilePath& path, DWORD share);
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
    void Close();
    // Writes at the end of the file through the held handle.
    bool Append(const std::string& bytes);

private:
    HANDLE FHandle;
};

}  // namespace orbu::test

#pragma once
// A folder named with characters that the ANSI code page cannot spell (Latin-1, CJK, an emoji
// beyond the basic plane), for the tests that put the program's files there, and the wide-API
// file helpers they read and write with.
#include <string>
#include <vector>

namespace orbu::test {

// "Ünïcode-日本-😀"
inline const std::wstring kForeignName = L"\u00DCn\u00EFcode-\u65E5\u672C-\U0001F600";

class WideFolder {
public:
    // A fresh folder under the temp folder whose name holds kForeignName; deep: folders of that
    // name nested in it until its path is longer than MAX_PATH.
    explicit WideFolder(bool deep = false);
    ~WideFolder();   // removes it with every file and folder in it
    WideFolder(const WideFolder&) = delete;
    WideFolder& operator=(const WideFolder&) = delete;

    const std::wstring& Path() const { return FPath; }
    std::wstring File(const std::wstring& name) const { return FPath + L"\\" + name; }
    // The names of the files in it, sorted.
    std::vector<std::wstring> Names() const;

private:
    std::wstring FRoot;   // the folder made under the temp folder
    std::wstring FPath;   // the innermost one
};

// Removes folder with every file and folder in it.
void RemoveTree(const std::wstring& folder);

// The whole file; empty when it cannot be read.
std::string ReadWideFile(const std::wstring& path);
bool WriteWideFile(const std::wstring& path, const std::string& bytes);
bool WideFileExists(const std::wstring& path);
// Every file or folder name under root, at any depth, that holds a "?": what an ANSI call would
// have made of a name it cannot spell.
std::vector<std::wstring> NamesWithQuestionMarks(const std::wstring& root);

}  // namespace orbu::test

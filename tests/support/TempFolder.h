#pragma once
// A fresh folder per test, removed with its files afterwards, and whole-file helpers.
#include "platform/Win.h"

#include <string>
#include <vector>

namespace orbu::test {

class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Removes the files (read-only ones too) and the folder.
    ~TempFolder();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "\\" + name; }
    // The names of the files in it.
    std::vector<std::string> Names() const;

private:
    std::string FPath;
};

// "/x/y" (a path as the Unix side gives it: ctest, CMake) to "Z:\x\y"; other paths unchanged.
std::string WindowsPath(const std::string& path);

// The whole file, whoever else holds it open; throws when it cannot be opened.
std::string ReadBytes(const std::string& path);
// Replaces the whole file; throws when it cannot.
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The whole file, empty when there is none or it cannot be read.
std::string FileText(const std::string& path);

// A handle that another program would hold on the file.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD share);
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

#pragma once
// A fresh folder per test, removed with its files afterwards, and whole-file helpers.
#include "platform/Win.h"

#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "\\" + name; }
    std::vector<std::string> Names() const;

private:
    std::string FPath;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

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

#pragma once
// The settings file: a profile (INI) file read and written through the Windows profile functions.
// Nothing is kept in memory; every read and write goes to the file, so outside edits are seen at
// the next read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TIniFile {
public:
    // Nothing is read here, and a missing file is no error: reads give their defaults.
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The full path of the file, as reads, writes and error messages use it.
    const std::string& FileName() const { return FFileName; }

    // Reads never fail: a missing key (for the typed reads also an empty or unconvertible value)
    // gives the default. Values and section lists are read whole, however long.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& dflt) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t dflt) const;
    bool ReadBool(const std::string& section, const std::string& key, bool dflt) const;
    double ReadDateTime(const std::string& section, const std::string& key, double dflt) const;
    std::vector<std::string> ReadSections() const;
    // Section names are matched without regard to case.
    bool SectionExists(const std::string& section) const;

    // Each write and erase replaces the file in one step, or throws Exception("Unable to write to
    // <full path>") and leaves the file as it was.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteDateTime(const std::string& section, const std::string& key, double value);
    void EraseSection(const std::string& section);

private:
    std::optional<std::string> ReadValue(const std::string& section, const std::string& key) const;
    void Apply(const std::string& section, const std::string* key, const std::string* value);
    [[noreturn]] void Fail() const;

    std::string FFileName;
};

// The first character of the user's decimal separator, with which time stamps are written and read.
char SettingsDecimalSeparator();
// Tests force a separator with a character and restore the user's one with nullopt.
void OverrideSettingsDecimalSeparator(std::optional<char> separator);

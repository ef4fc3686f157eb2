#pragma once
// The settings file: parsed once into a model (core/IniModel.h) and read from memory; written
// one logical change at a time, each change one atomic, durable replacement of the whole file.
//
// Reads: before each read the file's size, last-write time and change time are compared with
// what was parsed (one attribute query by name, the file is not opened); only a difference
// parses the file again. So an outside edit is seen at the next read, and a read of an unchanged
// file costs no file access beyond that query.
//
// Failures are exceptions of their own types (below), so that callers tell them apart by type:
// the box shows the message as it always was, the log gets Details() with the cause.
//
// Writes: a change collects writes and erases and lands them together or not at all:
//     TIniFile::TChange c = ini.Change();
//     c.Write(key, settings::host::Ip, current);      // or c.WriteString(section, name, text)
//     c.EraseSection(oldKey);
//     c.Commit();
// Commit looks at the file first (an outside edit is kept), applies the change to a copy of the
// model, writes the full content to a temporary file beside the settings file, flushes it to the
// disk and moves it over the file. A failure leaves the file byte for byte as it was, lands
// nothing, and throws ESettingsWriteFailed ("Unable to write to <full path>", the path in UTF-8), which carries the
// Windows error code and text of the call that failed as its cause; a value the file cannot hold
// throws ESettingsValueRefused, with the same text. A change that alters nothing writes nothing.
// A change dropped without Commit lands nothing. EraseSection alone is a change of one.
//
// A file that exists but cannot be read is never written over: reads give what was last read
// (defaults before any), Unreadable() says so, and every commit fails until it has been read.
//
// A file that cannot be written (a folder without write access, another program holding it):
// the first failed commit throws and lands nothing, as above. The later ones, until a write
// succeeds, do not throw: their changes are kept in memory (reads give them, laid over what the
// file holds) and land with the next write that succeeds, a commit or WritePending. So a tick
// after tick that cannot write raises one error, not one each, and loses nothing while the
// program runs. A refused value always throws and is never kept.
//
// A UTF-16 LE file with its byte-order mark (an editor's "Unicode") is read through the ANSI code
// page, as the profile functions read it, and written back in UTF-16 LE with its mark. A line the
// program did not change keeps its characters, also those the code page cannot hold.
#include "core/Exception.h"
#include "core/IniModel.h"
#include "settings/SettingsKeys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Every failure of the settings file. Beside the message (what the box shows) and the system's
// cause, where a system call failed, it may say what was wrong in the program's own words.
class ESettingsError : public Exception {
public:
    ESettingsError(std::string message, ErrorCause cause, std::string reason)
        : Exception(std::move(message), std::move(cause)), FReason(std::move(reason)) {}
    const std::string& Reason() const noexcept { return FReason; }
    // The message with the cause, then the reason in brackets when there is one.
    std::string Details() const override
    {
        const std::string details = Exception::Details();
        return FReason.empty() ? details : details + " (" + FReason + ")";
    }

private:
    std::string FReason;
};

// A change that did not land: "Unable to write to <full path>".
class ESettingsWriteFailed : public ESettingsError {
public:
    ESettingsWriteFailed(const std::string& path, ErrorCause cause, std::string reason = {})
        : ESettingsError("Unable to write to " + path, std::move(cause), std::move(reason)) {}
};

// A value or a name that the file cannot hold (a line break, a zero byte, a value over the
// limit, a write that would not read back as written): refused before anything is written. The
// message stays the failed write's; the reason says what was refused, never the value itself.
class ESettingsValueRefused : public ESettingsWriteFailed {
public:
    ESettingsValueRefused(const std::string& path, std::string reason)
        : ESettingsWriteFailed(path, {}, std::move(reason)) {}
};

// A file that exists but cannot be read: "Unable to read <full path>".
class ESettingsUnreadable : public ESettingsError {
public:
    ESettingsUnreadable(const std::string& path, ErrorCause cause, std::string reason = {})
        : ESettingsError("Unable to read " + path, std::move(cause), std::move(reason)) {}
};

class TIniFile {
public:
    // Nothing is read here, and a missing file is no error: reads give their defaults. The name
    // is made full here; any folder name and any length work.
    explicit TIniFile(const std::wstring& fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The full path of the file, as reads, writes and error messages use it.
    const std::wstring& FileName() const { return FFileName; }

    // Reads never fail: a missing key (for the typed reads also an empty or unconvertible value)
    // gives the default. Values and section lists are read whole, however long.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& dflt) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t dflt) const;
    bool ReadBool(const std::string& section, const std::string& key, bool dflt) const;
    double ReadDateTime(const std::string& section, const std::string& key, double dflt) const;
    // Every section header's name in file order, duplicates included.
    std::vector<std::string> ReadSections() const;
    // The same, each name once, in the spelling of its first section (the one that holds).
    std::vector<std::string> ReadDistinctSections() const;
    // Section names are matched without regard to case.
    bool SectionExists(const std::string& section) const;
    bool SameName(const std::string& a, const std::string& b) const;

    // Reads by the key table, with the table's default.
    std::string Read(const std::string& section, const settings::TextKey& key) const;
    int32_t Read(const std::string& section, const settings::IntegerKey& key) const;
    bool Read(const std::string& section, const settings::FlagKey& key) const;
    double Read(const std::string& section, const settings::StampKey& key) const;

    class TChange {
    public:
        TChange(TChange&&) = default;
        TChange(const TChange&) = delete;
        TChange& operator=(const TChange&) = delete;

        void WriteString(const std::string& section, const std::string& key, const std::string& value);
        void WriteInteger(const std::string& section, const std::string& key, int32_t value);
        void WriteBool(const std::string& section, const std::string& key, bool value);
        void WriteDateTime(const std::string& section, const std::string& key, double value);
        void EraseSection(const std::string& section);
        void Write(const std::string& section, const settings::TextKey& key, const std::string& value);
        void Write(const std::string& section, const settings::IntegerKey& key, int32_t value);
        void Write(const std::string& section, const settings::FlagKey& key, bool value);
        void Write(const std::string& section, const settings::StampKey& key, double value);

        // Lands everything written so far in one replacement of the file, or throws and lands
        // nothing. The change is empty again afterwards, also after a failure.
        void Commit();

    private:
        friend class TIniFile;
        explicit TChange(TIniFile& file) : FFile(&file) {}
        struct Op {
            std::string section;
            std::optional<std::string> key;  // nullopt: erase the section
            std::string value;
        };
        TIniFile* FFile;
        std::vector<Op> FOps;
    };
    TChange Change() { return TChange(*this); }

    // An erase as a change of its own.
    void EraseSection(const std::string& section);

    // Shared looks: between Begin and End, reads share the look of the first of them, so a walk
    // over many hosts costs one attribute query, not one per key. LookAgain ends the sharing of
    // the present look: a caller that is about to wait (on the network, on messages) calls it, so
    // that whatever happens during and after the wait sees the file anew. Commits always look.
    // Begin and End nest; an End without a Begin does nothing.
    void BeginSharedLook() const { ++FShareDepth; }
    void EndSharedLook() const
    {
        if (FShareDepth > 0 && --FShareDepth == 0) FShared = false;
    }
    void LookAgain() const { FShared = false; }

    // The file exists but could not be read when last looked at.
    bool Unreadable() const;
    // The file has been read (or found missing) at least once.
    bool EverRead() const { return FEverRead; }
    // Changes kept in memory that wait for a write that works.
    bool HasPending() const { return !FPending.empty(); }
    // The last write failed, and none has succeeded since.
    bool WriteFailing() const { return FWriteFailing; }
    // Tries to land the kept changes; true when none is left. Never throws.
    bool WritePending();
    // The file is UTF-16 LE with its byte-order mark, and is written back so.
    bool Utf16() const { return FUtf16; }
    // Why, as the error to report: the system's cause, or what was wrong with the file.
    ESettingsUnreadable ReadFailure() const;
    // Removes the temporary files that a run killed while writing left beside the file; those
    // of a running program are left alone.
    void RemoveLeftovers() const;
    // How often the file has been opened and parsed, for tests and the benchmark.
    unsigned LoadCount() const { return FLoads; }

private:
    struct Stamp {
        bool exists = false;
        uint64_t size = 0;
        uint64_t lastWrite = 0;
        uint64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    // Brings the model up to date with the file: one attribute query, a parse on a change.
    void Refresh(bool always = false) const;
    bool Load(const Stamp& stamp) const;
    // Lays the kept changes over the model just parsed.
    void LayPending() const;
    Stamp Look(bool& ok) const;
    void Commit(std::vector<TChange::Op>& ops);
    // Applies a change to the model; a write that would not read back as written throws.
    void Apply(const TChange::Op& op) const;
    // Writes the model over the file and forgets the kept changes; throws as Fail does.
    void WriteModel();
    void WriteReplacement(const std::string& content) const;
    // MoveFileExW over the file, tried again for about a quarter of a second while another
    // program holds it open; the last error is the move's when it returns false.
    static bool ReplaceWithRetries(const std::wstring& from, const std::wstring& to);
    // The model's text in UTF-16 LE with its mark, for a UTF-16 file.
    std::string Encoded(const std::string& text) const;
    // The text of a UTF-16 file through the ANSI code page; the lines the code page cannot hold
    // are kept for Encoded.
    std::string Decoded(const std::string& bytes) const;
    // Throws ESettingsWriteFailed; a failed system call gives its cause.
    [[noreturn]] void Fail(ErrorCause cause, std::string reason = {}) const;
    // What the write failure of a file that cannot be read says about it.
    std::string UnreadableReason() const;
    // Throws ESettingsValueRefused.
    [[noreturn]] void Refuse(std::string reason) const;

    std::wstring FFileName;
    std::wstring FSystemName;   // the form the file functions take at any length
    mutable ini::IniModel FModel;
    mutable Stamp FStamp;
    mutable bool FKnown = false;      // FModel holds what FStamp describes
    mutable bool FUnreadable = false;
    mutable ErrorCause FReadCause;    // why the file could not be read, when a system call said
    mutable std::string FReadReason;  // or what was wrong with it
    mutable unsigned FLoads = 0;
    mutable unsigned FShareDepth = 0;
    mutable bool FShared = false;  // the present look serves the reads until LookAgain
    mutable std::optional<char> FSeparatorInLook;  // the decimal separator, read in this look
    mutable unsigned FTempSequence = 1;  // the temporary file's number, kept while its name is free
    char DecimalSeparator() const;
    mutable bool FEverRead = false;
    std::vector<TChange::Op> FPending;  // kept changes, laid over every parse of the file
    bool FWriteFailing = false;
    mutable bool FUtf16 = false;
    // Lines of a UTF-16 file that the code page cannot hold: by their ANSI text, in file order.
    mutable std::vector<std::pair<std::string, std::wstring>> FWideLines;
};

// The first character of the user's decimal separator, with which time stamps are written and read.
char SettingsDecimalSeparator();
// Tests force a separator with a character and restore the user's one with nullopt.
void OverrideSettingsDecimalSeparator(std::optional<char> separator);
// The temporary files of a write are named <settings file> + this + "<process>-<n>.tmp".
inline constexpr char kSettingsTempMark[] = ".orbu-";

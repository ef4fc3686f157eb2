#pragma once
// The update log: ORBU.log beside the program, one line per exchange, per change of the detected
// address, per detection that found no address and per failed write of the settings, each led by
// the local time in ISO 8601. At 1 MiB the file becomes ORBU.log.1 (replacing an older one) and a
// new one begins. Writing never fails or holds up an update: a line that cannot be written is
// dropped. No password reaches it in any form: the exchange's line is built from the host key,
// the address, the reply code and the row's message, and the secrets the caller names are
// blotted out of every text that came from outside.
//
// Inside a batch (a tick, a command) lines are kept in memory and appended in one write when the
// batch ends, with the next line once the oldest has waited a second, before a box, and at
// teardown: a write per exchange would make each durable write of the settings file also carry
// the log's new data to the disk.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUpdateLog {
public:
    static constexpr std::uint64_t kRotateBytes = 1024 * 1024;

    // ORBU.log beside the program file (platform/ProgramFile.h, where tests also put it elsewhere).
    static std::wstring FileName();

    // Asked before each line; an empty function means on.
    std::function<bool()> Enabled;

    // One exchange that sent a request: the address sent, the reply code (empty when the request
    // failed), the row's message, the outcome and, for a failure, its cause (an exception's
    // details, UTF-8 as they are, like the settings failure's error below; the file gets them
    // in the ANSI code page, a path that it cannot spell whole by code points).
    void Exchange(const std::string& key, const std::string& address, const std::string& code,
                  const std::string& message, bool updated, const std::string& cause,
                  const std::vector<std::string>& secrets);
    // An exchange that sent nothing because no address is known.
    void NothingSent(const std::string& key, const std::string& address);
    void AddressChanged(const std::string& from, const std::string& to);
    void NoAddress(const std::string& method, const std::string& why);
    void SettingsWriteFailed(const std::string& error);
    void SettingsUnreadable(const std::string& error);
    // The Run value (Start With Windows) could not be written or removed: the box's text, and
    // the registry's result code apart, so that a long value name cannot cut it off.
    void RunValueFailed(const std::string& error, const std::string& cause);
    // The settings file, unreadable at the start, has been read and applied.
    void SettingsReadLate();
    // The settings file cannot be written: changes are kept in memory from now on.
    void SettingsKept(const std::string& path);
    // Changes kept in memory while the settings file could not be written have landed.
    void SettingsWritten();

    ~TUpdateLog();

    // Appends one line with the time in front; false when it was not written (off, or the file
    // could not be written). Inside a batch the line is kept for the batch's end, and true.
    bool Write(const std::string& text);
    // Appends the kept lines now; false when some could not be written (they are dropped).
    bool Flush() noexcept;

    // Keeps the lines written while it lives (nested batches end with the outermost).
    class Batch {
    public:
        explicit Batch(TUpdateLog& log) : FLog(log) { ++FLog.FBatchDepth; }
        ~Batch() {
            if (--FLog.FBatchDepth == 0) FLog.Flush();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TUpdateLog& FLog;
    };

private:
    bool Append(const std::string& lines);

    int FBatchDepth = 0;
    std::vector<std::string> FPending;
    std::chrono::steady_clock::time_point FPendingSince;   // when the oldest kept line came
};

// "2026-12-22T08:40:00" for a time stamp in local time; empty for one that has no date.
std::string IsoLocalTime(double stamp);

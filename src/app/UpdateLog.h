#pragma once
// The update log: ORBU.log beside the program, one line per exchange, per change of the detected
// address, per detection that found no address and per failed write of the settings, each led by
// the local time in ISO 8601. At 1 MiB the file becomes ORBU.log.1 (replacing an older one) and a
// new one begins. Writing never fails or holds up an update: a line that cannot be written is
// dropped. No password reaches it in any form: the exchange's line is built from the host key,
// the address, the reply code and the row's message, and the secrets the caller names are
// blotted out of every text that came from outside.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUpdateLog {
public:
    static constexpr std::uint64_t kRotateBytes = 1024 * 1024;

    // ORBU.log beside the program file; tests put it elsewhere, empty restores the default.
    static std::string FileName();
    static void SetFileNameForTest(const std::string& path);

    // Asked before each line; an empty function means on.
    std::function<bool()> Enabled;

    // One exchange that sent a request: the address sent, the reply code (empty when the request
    // failed), the row's message, the outcome and, for a failure, its cause.
    void Exchange(const std::string& key, const std::string& address, const std::string& code,
                  const std::string& message, bool updated, const std::string& cause,
                  const std::vector<std::string>& secrets);
    // An exchange that sent nothing because no address is known.
    void NothingSent(const std::string& key, const std::string& address);
    void AddressChanged(const std::string& from, const std::string& to);
    void NoAddress(const std::string& method, const std::string& why);
    void SettingsWriteFailed(const std::string& error);

    // Appends one line with the time in front; false when it was not written (off, or the file
    // could not be written).
    bool Write(const std::string& text);
};

// "2026-12-22T08:40:00" for a time stamp in local time; empty for one that has no date.
std::string IsoLocalTime(double stamp);

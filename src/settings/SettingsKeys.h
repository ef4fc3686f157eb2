#pragma once
// Every key of the settings file, defined once: section, name, type and default, and who writes
// it. Reads and writes go through these definitions (TIniFile::Read / TIniFile::TChange::Write),
// so a name or a default is never spelled twice.
//
//   ini.Read(kConfigSection, config::FrmWidth)           -> int32_t, 462 when missing
//   auto c = ini.Change();
//   c.Write(hostKey, host::Ip, address);
//   c.Write(hostKey, host::LastTry, Now());
//   c.Commit();                                           -> one replacement of the file
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

namespace settings {

inline constexpr char kConfigSection[] = "config";
// The host of both endpoints when the settings name none; the reserved .example domain, so a
// fresh install never sends a password to a host that nobody chose.
inline constexpr char kDefaultServiceHost[] = "dyn.orbu.example";

struct TextKey {
    const char* name;
    const char* dflt;
};
struct IntegerKey {
    const char* name;
    int32_t dflt;
};
struct FlagKey {
    const char* name;
    bool dflt;
};
struct StampKey {
    const char* name;
    double dflt;
};

// Section "config": the window, written only when the settings are closed.
namespace config {
inline constexpr IntegerKey FrmHeight{"frmheight", 220};
inline constexpr IntegerKey FrmWidth{"frmwidth", 462};
inline constexpr IntegerKey C0Width{"c0width", 150};
inline constexpr IntegerKey C1Width{"c1width", 100};
inline constexpr IntegerKey C2Width{"c2width", 200};
inline constexpr IntegerKey C3Width{"c3width", 120};
inline constexpr FlagKey RbnModem{"rbnmodem", true};
inline constexpr FlagKey RbnCableDSL{"rbncabledsl", false};
inline constexpr FlagKey RbnLAN{"rbnlan", false};
// Read, never written: the service. "host", "host:port", "http://host[:port]" or
// "https://host[:port]"; blanks around the value do not count and an empty value gives the
// default.
inline constexpr TextKey UpdateHost{"updatehost", kDefaultServiceHost};
inline constexpr TextKey EchoHost{"echohost", kDefaultServiceHost};
// Comma-separated, in the order shown; empty or missing gives the built-in list.
inline constexpr TextKey Domains{"domains", ""};
// The update log beside the program: 0 turns it off.
inline constexpr FlagKey UpdateLog{"updatelog", true};
}  // namespace config

// A host section, named by the host key.
namespace host {
inline constexpr TextKey Account{"account", "none"};
inline constexpr TextKey Password{"password", "none"};  // protected (Protect.h) or plain
inline constexpr TextKey Hostname{"hostname", "none"};
inline constexpr TextKey Domain{"domain", "none"};
inline constexpr TextKey Ip{"ip", "127.0.0.1"};
inline constexpr StampKey LastTry{"lasttry", 0.0};
inline constexpr TextKey Message{"message", ""};
inline constexpr FlagKey Updated{"updated", false};
}  // namespace host

enum class KeyType { Text, Integer, Flag, TimeStamp };
enum class KeyPlace { Config, Host };

// One row of the table of keys.
struct KeyInfo {
    KeyPlace place;
    const char* name;
    KeyType type;
    std::string dflt;  // the default as text
    const char* writtenBy;
};
// Every key, config first, in the order above.
const std::vector<KeyInfo>& KeyTable();

// The service's domains built in, in the order shown.
const std::vector<std::string>& BuiltInDomains();

// The settings file: the program's file (platform/ProgramFile.h, where tests also put it
// elsewhere) with its extension replaced by ".INI" (appended where the name has none).
std::wstring SettingsFileName();

// The section "config" under any case of its name: never a host.
bool IsConfigSection(const TIniFile& ini, const std::string& section);
// The host keys: every section but those named config, each name once, in file order (of
// sections with equal names the first one holds).
std::vector<std::string> HostKeys(const TIniFile& ini);

// The service keys, trimmed, their defaults where empty.
std::string UpdateHostSetting(const TIniFile& ini);
std::string EchoHostSetting(const TIniFile& ini);
// The "domains" list: items trimmed, a leading full stop dropped (it would double the one that
// joins host name and domain), empty items skipped; the built-in list when none is left.
std::vector<std::string> ServiceDomains(const TIniFile& ini);

}  // namespace settings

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
#include "core/HostEntry.h"
#include "core/Url.h"

#include <cstdint>
#include <optional>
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

// One line per key of the section "config": constant, name in the file, type, default. The
// host sections' keys are listed in core/HostEntry.h (ORBU_HOST_KEYS), beside the record they
// make. The constants below, the table of keys and what reads, writes or moves a host are made
// from these two lists.
//
// The window's own keys come first: written only when the settings are closed, applied at the
// start and written at the close in this order (a method button turned on runs its handler, so
// the order matters). The window binds each to its control by the key's constant.
#define ORBU_WINDOW_KEYS(X)                                                                         \
    X(FrmHeight, "frmheight", Integer, 220)                                                       \
    X(FrmWidth, "frmwidth", Integer, 462)                                                         \
    X(C0Width, "c0width", Integer, 150)                                                           \
    X(C1Width, "c1width", Integer, 100)                                                           \
    X(C2Width, "c2width", Integer, 200)                                                           \
    X(C3Width, "c3width", Integer, 120)                                                           \
    X(RbnModem, "rbnmodem", Flag, true)                                                           \
    X(RbnCableDSL, "rbncabledsl", Flag, false)                                                    \
    X(RbnLAN, "rbnlan", Flag, false)

#define ORBU_CONFIG_KEYS(X)                                                                         \
    ORBU_WINDOW_KEYS(X)                                                                           \
    /* Read, never written: the service. "host", "host:port", "http://host[:port]" or */         \
    /* "https://host[:port]"; blanks around the value do not count and an empty value gives */   \
    /* the default. */                                                                            \
    X(UpdateHost, "updatehost", Text, kDefaultServiceHost)                                        \
    X(EchoHost, "echohost", Text, kDefaultServiceHost)                                            \
    /* Comma-separated, in the order shown; empty or missing gives the built-in list. */         \
    X(Domains, "domains", Text, "")                                                               \
    /* The update log beside the program: 0 turns it off. */                                      \
    X(UpdateLog, "updatelog", Flag, true)

#define ORBU_KEY_CONSTANT(constant, name, type, dflt) inline constexpr type##Key constant{name, dflt};
namespace config {
ORBU_CONFIG_KEYS(ORBU_KEY_CONSTANT)
}  // namespace config

// A host section, named by the host key.
namespace host {
#define ORBU_HOST_KEY_CONSTANT(field, member, name, type, dflt) ORBU_KEY_CONSTANT(field, name, type, dflt)
ORBU_HOST_KEYS(ORBU_HOST_KEY_CONSTANT)
#undef ORBU_HOST_KEY_CONSTANT
}  // namespace host
#undef ORBU_KEY_CONSTANT

enum class KeyType { Text, Integer, Flag, Stamp };
enum class KeyPlace { Config, Host };

// One row of the table of keys.
struct KeyInfo {
    KeyPlace place;
    const char* name;
    KeyType type;
    std::string dflt;  // the default as the file would hold it
};
// Every key, config first, each list in its order.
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

// The ports of the two endpoints when their setting names none (and no https).
inline constexpr unsigned kUpdatePort = 80;
inline constexpr unsigned kEchoPort = 81;
// A service endpoint as the settings give it: the value, trimmed and the default host where it
// is empty, and the endpoint it names; none when the value names no endpoint.
struct EndpointSetting {
    std::string text;
    std::optional<http::Endpoint> endpoint;
};
EndpointSetting UpdateEndpoint(const TIniFile& ini);
EndpointSetting EchoEndpoint(const TIniFile& ini);
// The "domains" list: items trimmed, a leading full stop dropped (it would double the one that
// joins host name and domain), empty items skipped; the built-in list when none is left.
std::vector<std::string> ServiceDomains(const TIniFile& ini);

}  // namespace settings

#pragma once
// A host's record: the values of its section in the settings file, as one value. The settings
// unit reads and writes it (settings/SettingsKeys.h makes its key constants and its part of the
// key table from the list below); the update protocol builds its request from it and says which
// of its values an exchange changes.
#include "core/Address.h"

#include <cstdint>
#include <string>

// One line per key of a host section: field, member, key name in the file, type, default.
// The order is the order of the table of keys and of a host's move to a new section.
#define ORBU_HOST_KEYS(X)                                                                           \
    X(Account, account, "account", Text, "none")                                                  \
    X(Password, password, "password", Text, "none") /* as stored: protected (settings/Protect.h) or plain */ \
    X(Hostname, hostname, "hostname", Text, "none")                                               \
    X(Domain, domain, "domain", Text, "none")                                                     \
    X(Ip, ip, "ip", Text, kLoopbackPlaceholder)                                                   \
    X(LastTry, lastTry, "lasttry", Stamp, 0.0)                                                    \
    X(Message, message, "message", Text, "")                                                      \
    X(Updated, updated, "updated", Flag, false)

// The C++ type of each key type of the file.
namespace keytype {
using Text = std::string;
using Integer = int32_t;
using Flag = bool;
using Stamp = double;  // a time stamp: days since 30 December 1899, local time
}  // namespace keytype

// Every member starts at the default that a missing key gives.
struct HostEntry {
#define ORBU_HOST_MEMBER(field, member, name, type, dflt) keytype::type member = dflt;
    ORBU_HOST_KEYS(ORBU_HOST_MEMBER)
#undef ORBU_HOST_MEMBER
    bool operator==(const HostEntry&) const = default;
};

// One value of a host's record, to name what a change writes.
enum class HostField {
#define ORBU_HOST_FIELD(field, ...) field,
    ORBU_HOST_KEYS(ORBU_HOST_FIELD)
#undef ORBU_HOST_FIELD
};

// The host key: the host name, a full stop and the domain. It names the host's row and section.
inline std::string HostKey(const HostEntry& entry) { return entry.hostname + "." + entry.domain; }

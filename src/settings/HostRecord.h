#pragma once
// A host's section as one value (core/HostEntry.h): read whole, written field by field in one
// change, and moved to a new name with every key it holds.
//
//   HostEntry entry = settings::ReadHost(ini, key);
//   auto c = ini.Change();
//   settings::WriteHost(c, key, entry, {HostField::Ip, HostField::LastTry});
//   c.Commit();
#include "core/HostEntry.h"
#include "core/UpdateProtocol.h"
#include "settings/IniFiles.h"

#include <string>
#include <vector>

namespace settings {

// Every key of the section; a missing one gives its default. One look at the file for all.
HostEntry ReadHost(const TIniFile& ini, const std::string& key);

// The named values of entry into the section key, in the order named; nothing else of the
// section changes, so a key the file lacks and no field names stays missing.
void WriteHost(TIniFile::TChange& change, const std::string& key, const HostEntry& entry,
               const std::vector<HostField>& fields);

// What an exchange leaves in the host's section: the values its outcome records (the address
// sent, now, the message, the flag; for the loopback case the flag, the address and now), in
// that order, and nothing else.
void RecordOutcome(TIniFile::TChange& change, const std::string& key, const UpdateOutcome& outcome,
                   const std::string& address, double now);

// The host's section becomes newKey: every key of a host that the old section holds goes to the
// new one as it is stored (the protected password unchanged), and every section named oldKey is
// erased, in the same change. Also for a change of the name's case alone. Write the entry's new
// values after it in the same change.
void MoveHost(TIniFile::TChange& change, const TIniFile& ini, const std::string& oldKey, const std::string& newKey);

}  // namespace settings

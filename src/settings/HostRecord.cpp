#include "settings/HostRecord.h"

#include "settings/SettingsKeys.h"

#include <utility>

namespace settings {

namespace {

// The reads of one entry share one look at the file.
class OneLook {
public:
    explicit OneLook(const TIniFile& ini) : FIni(ini) { FIni.BeginSharedLook(); }
    ~OneLook() { FIni.EndSharedLook(); }
    OneLook(const OneLook&) = delete;
    OneLook& operator=(const OneLook&) = delete;

private:
    const TIniFile& FIni;
};

}  // namespace

HostEntry ReadHost(const TIniFile& ini, const std::string& key)
{
    OneLook look(ini);
    HostEntry entry;
#define ORBU_READ_FIELD(field, member, ...) entry.member = ini.Read(key, host::field);
    ORBU_HOST_KEYS(ORBU_READ_FIELD)
#undef ORBU_READ_FIELD
    return entry;
}

void WriteHost(TIniFile::TChange& change, const std::string& key, const HostEntry& entry,
               const std::vector<HostField>& fields)
{
    for (HostField field : fields) {
        switch (field) {
#define ORBU_WRITE_FIELD(field, member, ...)        \
    case HostField::field:                          \
        change.Write(key, host::field, entry.member); \
        break;
            ORBU_HOST_KEYS(ORBU_WRITE_FIELD)
#undef ORBU_WRITE_FIELD
        }
    }
}

void RecordOutcome(TIniFile::TChange& change, const std::string& key, const UpdateOutcome& outcome,
                   const std::string& address, double now)
{
    // Only the fields it names are written, so the values the entry starts from do not matter.
    WriteHost(change, key, outcome.Recorded(HostEntry{}, address, now), outcome.RecordedFields());
}

void MoveHost(TIniFile::TChange& change, const TIniFile& ini, const std::string& oldKey, const std::string& newKey)
{
    OneLook look(ini);
    // A value can hold no zero byte, so this marks a key the section lacks.
    const std::string missing(1, '\0');
    std::vector<std::pair<const char*, std::string>> kept;
    for (const KeyInfo& key : KeyTable()) {
        if (key.place != KeyPlace::Host) continue;
        std::string value = ini.ReadString(oldKey, key.name, missing);
        if (value != missing) kept.emplace_back(key.name, std::move(value));
    }
    change.EraseSection(oldKey);
    for (const auto& [name, value] : kept) change.WriteString(newKey, name, value);
}

}  // namespace settings

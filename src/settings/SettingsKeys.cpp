#include "settings/SettingsKeys.h"

#include "core/Ascii.h"
#include "core/ValueText.h"
#include "platform/ProgramFile.h"
#include "settings/IniFiles.h"

namespace settings {

namespace {

std::string TextSetting(const TIniFile& ini, const TextKey& key)
{
    std::string value(ascii::Trim(ini.Read(kConfigSection, key)));
    return value.empty() ? key.dflt : value;
}

KeyInfo Info(KeyPlace place, const TextKey& k, const char* by) { return {place, k.name, KeyType::Text, k.dflt, by}; }
KeyInfo Info(KeyPlace place, const IntegerKey& k, const char* by)
{
    return {place, k.name, KeyType::Integer, FormatIniInteger(k.dflt), by};
}
KeyInfo Info(KeyPlace place, const FlagKey& k, const char* by) { return {place, k.name, KeyType::Flag, FormatFlag(k.dflt), by}; }
KeyInfo Info(KeyPlace place, const StampKey& k, const char* by)
{
    return {place, k.name, KeyType::TimeStamp, FormatTimeStamp(k.dflt, '.'), by};
}

}  // namespace

const std::vector<KeyInfo>& KeyTable()
{
    static const std::vector<KeyInfo> table = {
        Info(KeyPlace::Config, config::FrmHeight, "closing the settings"),
        Info(KeyPlace::Config, config::FrmWidth, "closing the settings"),
        Info(KeyPlace::Config, config::C0Width, "closing the settings"),
        Info(KeyPlace::Config, config::C1Width, "closing the settings"),
        Info(KeyPlace::Config, config::C2Width, "closing the settings"),
        Info(KeyPlace::Config, config::C3Width, "closing the settings"),
        Info(KeyPlace::Config, config::RbnModem, "closing the settings"),
        Info(KeyPlace::Config, config::RbnCableDSL, "closing the settings"),
        Info(KeyPlace::Config, config::RbnLAN, "closing the settings"),
        Info(KeyPlace::Config, config::UpdateHost, "the user only"),
        Info(KeyPlace::Config, config::EchoHost, "the user only"),
        Info(KeyPlace::Config, config::Domains, "the user only"),
        Info(KeyPlace::Config, config::UpdateLog, "the user only"),
        Info(KeyPlace::Host, host::Account, "the add command"),
        Info(KeyPlace::Host, host::Password, "the add command"),
        Info(KeyPlace::Host, host::Hostname, "the add command"),
        Info(KeyPlace::Host, host::Domain, "the add command"),
        Info(KeyPlace::Host, host::Ip, "the update exchange"),
        Info(KeyPlace::Host, host::LastTry, "the update exchange"),
        Info(KeyPlace::Host, host::Message, "the update exchange"),
        Info(KeyPlace::Host, host::Updated, "the update exchange"),
    };
    return table;
}

const std::vector<std::string>& BuiltInDomains()
{
    static const std::vector<std::string> domains = {
        "dns.example",    "dynip.example",    "ethome.example", "homeip.example",  "hostpoint.example",
        "myhost.example", "mynet.example",    "netlink.example", "orbu.example",   "ourhome.example",
        "selfhost.example", "webhop.example", "zonehost.example",
    };
    return domains;
}

std::wstring SettingsFileName()
{
    std::wstring name = ProgramFile();
    size_t slash = name.find_last_of(L"\\/");
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) name.erase(dot);
    return name + L".INI";
}

bool IsConfigSection(const TIniFile& ini, const std::string& section) { return ini.SameName(section, kConfigSection); }

std::vector<std::string> HostKeys(const TIniFile& ini)
{
    std::vector<std::string> keys = ini.ReadDistinctSections();
    std::erase_if(keys, [&](const std::string& name) { return IsConfigSection(ini, name); });
    return keys;
}

std::string UpdateHostSetting(const TIniFile& ini) { return TextSetting(ini, config::UpdateHost); }
std::string EchoHostSetting(const TIniFile& ini) { return TextSetting(ini, config::EchoHost); }

std::vector<std::string> ServiceDomains(const TIniFile& ini)
{
    std::vector<std::string> domains;
    const std::string list = ini.Read(kConfigSection, config::Domains);
    for (std::string_view item : ascii::SplitList(list)) {
        item = ascii::TrimLeft(item, ".");
        if (!item.empty()) domains.emplace_back(item);
    }
    if (domains.empty()) domains = BuiltInDomains();
    return domains;
}

}  // namespace settings

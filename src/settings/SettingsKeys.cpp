/*
 * Makes the table of keys from the two key lists and reads the settings that need more than a
 * plain Read: the endpoints, the domain list and the host sections. The table and the built-in
 * domains are each built at the first call and handed out by reference from then on. Nothing here
 * writes to the settings file.
 */
#include "settings/SettingsKeys.h"

#include "core/Ascii.h"
#include "core/ValueText.h"
#include "platform/ProgramFile.h"
#include "settings/IniFiles.h"

namespace settings {

namespace {

EndpointSetting ReadEndpoint(const TIniFile& ini, const TextKey& key, unsigned defaultPort)
{
    EndpointSetting out{std::string(ascii::Trim(ini.Read(kConfigSection, key))), std::nullopt};
    // The default goes in before the parse, so the text and the endpoint describe the same value.
    if (out.text.empty()) out.text = key.dflt;
    out.endpoint = http::ParseEndpoint(out.text, defaultPort);
    return out;
}

// The key's struct picks the overload, and with it the KeyType and the way the default is turned
// into text.
KeyInfo Info(KeyPlace place, const TextKey& k) { return {place, k.name, KeyType::Text, k.dflt}; }
KeyInfo Info(KeyPlace place, const IntegerKey& k) { return {place, k.name, KeyType::Integer, FormatIniInteger(k.dflt)}; }
KeyInfo Info(KeyPlace place, const FlagKey& k) { return {place, k.name, KeyType::Flag, FormatFlag(k.dflt)}; }
KeyInfo Info(KeyPlace place, const StampKey& k)
{
    return {place, k.name, KeyType::Stamp, FormatTimeStamp(k.dflt, '.')};
}

}  // namespace

const std::vector<KeyInfo>& KeyTable()
{
// Each macro uses only the constant and drops the other columns; its trailing comma lets the two
// lists stand side by side in one initializer.
#define ORBU_CONFIG_INFO(constant, ...) Info(KeyPlace::Config, config::constant),
#define ORBU_HOST_INFO(field, ...) Info(KeyPlace::Host, host::field),
    static const std::vector<KeyInfo> table = {ORBU_CONFIG_KEYS(ORBU_CONFIG_INFO) ORBU_HOST_KEYS(ORBU_HOST_INFO)};
#undef ORBU_CONFIG_INFO
#undef ORBU_HOST_INFO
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
    // Only a dot after the last slash starts an extension: "C:\my.app\ORBU" keeps its whole name,
    // and "C:\x\ORBU.exe" becomes "C:\x\ORBU.INI".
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

EndpointSetting UpdateEndpoint(const TIniFile& ini) { return ReadEndpoint(ini, config::UpdateHost, kUpdatePort); }
EndpointSetting EchoEndpoint(const TIniFile& ini) { return ReadEndpoint(ini, config::EchoHost, kEchoPort); }

std::vector<std::string> ServiceDomains(const TIniFile& ini)
{
    std::vector<std::string> domains;
    const std::string list = ini.Read(kConfigSection, config::Domains);
    for (std::string_view item : ascii::SplitList(list)) {
        // ".dns.example" becomes "dns.example"; a lone "." becomes empty and is skipped, so a list
        // of nothing else ends in the built-in domains.
        item = ascii::TrimLeft(item, ".");
        if (!item.empty()) domains.emplace_back(item);
    }
    if (domains.empty()) domains = BuiltInDomains();
    return domains;
}

}  // namespace settings

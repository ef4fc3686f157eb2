#include "detect/GetIPUnit.h"

#include "core/Address.h"
#include "platform/SystemLibrary.h"
#include "platform/net/IdAntiFreeze.h"
#include "platform/net/Socket.h"

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<TIdAntiFreeze> GAntiFreeze;
std::unique_ptr<TIdHTTP> GHttp;
// The program's start of Windows Sockets, for the host-name lookup; the HTTP client starts its own.
std::unique_ptr<TWinsockStartup> GWinsock;

const RasApi* GRasSeam = nullptr;
HostResolver GResolverSeam;

// rasapi32.dll is loaded on first use, so a Windows without Remote Access still starts. The DLL
// itself stays loaded once it is (TSystemLibrary); Unload forgets the functions, and the next
// use finds them again.
TSystemLibrary GRasapi32(L"rasapi32.dll");

struct RasLibrary {
    bool loaded = false;
    RasApi api;
    bool tried = false;
    void Unload() {
        loaded = false;
        api = RasApi{};
        tried = false;
    }
    const RasApi* Get() {
        if (!tried) {
            tried = true;
            loaded = GRasapi32.Module() != nullptr;
            if (loaded) {
                api.RasEnumConnectionsA = GRasapi32.Function<ras::RasEnumConnectionsA_t>("RasEnumConnectionsA");
                api.RasGetProjectionInfoA = GRasapi32.Function<ras::RasGetProjectionInfoA_t>("RasGetProjectionInfoA");
            }
        }
        return loaded ? &api : nullptr;
    }
};
RasLibrary GRas;

std::optional<std::vector<std::string>> ResolveLocalHost() {
    // Without a started sockets layer there is nothing to ask.
    if (!GWinsock || !GWinsock->Started()) return std::nullopt;
    char name[64] = {};
    // A failed query leaves no valid name; do not look up whatever the buffer holds.
    if (gethostname(name, sizeof(name)) != 0) return std::nullopt;
    name[sizeof(name) - 1] = '\0';
    hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list) return std::nullopt;
    std::vector<std::string> out;
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        in_addr address;
        std::memcpy(&address, *entry, sizeof(address));
        const char* text = inet_ntoa(address);
        if (text) out.emplace_back(text);
    }
    return out;
}

// Version 2.0, as the program has always asked for.
constexpr WORD kWinsockVersion = MAKEWORD(2, 0);

}  // namespace

void GetIPUnitInitialize() {
    if (GHttp) return;
    GAntiFreeze = std::make_unique<TIdAntiFreeze>();
    GHttp = std::make_unique<TIdHTTP>();
    GHttp->ReadTimeout = kEchoDeadlineMs;
    GWinsock = std::make_unique<TWinsockStartup>(kWinsockVersion);
}

void GetIPUnitFinalize() {
    GAntiFreeze.reset();
    GHttp.reset();
    GRas.Unload();
    // A connection attempt given up at quitting ends within moments; nothing outlives the unit.
    TIdHTTP::WaitForConnectThreads(1000);
    GWinsock.reset();
}

TIdHTTP* IPHTTP() { return GHttp.get(); }

bool EchoRequestPending() { return GHttp && GHttp->Busy(); }

void SetRasApiForTest(const RasApi* api) { GRasSeam = api; }

void SetHostResolverForTest(HostResolver resolver) { GResolverSeam = std::move(resolver); }

std::string GetHostIP() {
    try {
        auto addresses = GResolverSeam ? GResolverSeam() : ResolveLocalHost();
        std::string result = kLoopbackPlaceholder;
        if (!addresses) return result;
        // Every entry in turn becomes the result, so the last one wins.
        for (const std::string& a : *addresses)
            if (IsDottedIPv4(a)) result = a;
        return result;
    } catch (...) {
        return kLoopbackPlaceholder;
    }
}

std::string GetModemIP() {
    try {
        const RasApi* api = GRasSeam ? GRasSeam : GRas.Get();
        if (!api || !api->RasEnumConnectionsA || !api->RasGetProjectionInfoA) return kLoopbackPlaceholder;
        // One entry only: with two or more connections the buffer is too small and the call fails.
        ras::RASCONN connection{};
        connection.dwSize = sizeof(connection);
        DWORD size = sizeof(connection);
        DWORD count = 0;
        if (api->RasEnumConnectionsA(&connection, &size, &count) != 0) return kLoopbackPlaceholder;
        if (count == 0) return kLoopbackPlaceholder;
        ras::RASPPPIP projection{};
        projection.dwSize = sizeof(projection);
        DWORD projectionSize = sizeof(projection);
        if (api->RasGetProjectionInfoA(connection.hrasconn, ras::RASP_PppIp, &projection, &projectionSize) != 0)
            return kLoopbackPlaceholder;
        return RasAddressText(projection.szIpAddress, projection.dwError);
    } catch (...) {
        return kLoopbackPlaceholder;
    }
}

std::string GetExternalIP(const std::optional<http::Endpoint>& echo) {
    if (!GHttp) return kLoopbackPlaceholder;
    try {
        if (!echo) return kLoopbackPlaceholder;
        return EchoBodyToAddress(GHttp->Get(*echo, kEchoPath));
    } catch (...) {
        return kLoopbackPlaceholder;
    }
}

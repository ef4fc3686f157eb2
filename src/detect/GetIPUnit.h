#pragma once
// Finding the machine's current IPv4 address three ways, and the network start-up and shutdown
// of the program. Every method returns an address text or the loopback placeholder; none
// lets an error escape.
#include "detect/Ras.h"
#include "core/Url.h"
#include "platform/net/IdHTTP.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Creates the anti-freeze, then the echo client, then starts Windows Sockets. Called first
// thing by the program entry, before the application is initialised.
void GetIPUnitInitialize();
// Frees the anti-freeze, then the echo client, then ends Windows Sockets. Called last, after
// every window is destroyed. Safe to call twice.
void GetIPUnitFinalize();

std::string GetHostIP();       // Cable/DSL: the last address registered for the local host name
std::string GetModemIP();      // Modem: the PPP projection of the single dial-up connection
// LAN: the echo endpoint's reply body, when it is an address. echo is the endpoint the settings
// name (settings::EchoEndpoint); none, for a setting that names no endpoint, gives the
// placeholder and sends nothing.
std::string GetExternalIP(const std::optional<http::Endpoint>& echo);

// The echo client is carrying a request: a detection asked for meanwhile must leave the
// address as it is rather than start a second request.
bool EchoRequestPending();

// The echo client, for tests (time-outs); nullptr outside Initialize/Finalize.
TIdHTTP* IPHTTP();

inline constexpr const char* kEchoPath = "/api/getip.cfm";
// The echo reply must be complete this long after the request went out; the update exchange
// has its own, longer deadline.
inline constexpr unsigned kEchoDeadlineMs = 15000;

// Seams for tests, where the real thing cannot be arranged on a test machine.
struct RasApi {
    ras::RasEnumConnectionsA_t RasEnumConnectionsA = nullptr;
    ras::RasGetProjectionInfoA_t RasGetProjectionInfoA = nullptr;
};
// Replaces the functions of rasapi32.dll; nullptr goes back to the real DLL.
void SetRasApiForTest(const RasApi* api);

// Replaces gethostname + gethostbyname: returns the addresses registered for the local host
// name in dotted form, in order, or nullopt when the lookup failed. An empty function goes back
// to the real calls.
using HostResolver = std::function<std::optional<std::vector<std::string>>()>;
void SetHostResolverForTest(HostResolver resolver);

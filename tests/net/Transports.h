#pragma once
// The two ways a request can travel, for tables that run over both: plain, or inside TLS through
// the stand-in's TLS front, which relays to the same scripted server.
#include "ScriptedServer.h"
#include "TlsFront.h"

#include <memory>
#include <string>
#include <string_view>

enum class Transport { Plain, Tls };

inline constexpr Transport kBothTransports[] = {Transport::Plain, Transport::Tls};

inline const char* TransportName(Transport t) { return t == Transport::Plain ? "plain" : "TLS"; }

// Where a client reaches server by transport t.
class Via {
public:
    Via(Transport t, const orbu::test::ScriptedServer& server)
        : FServer(server), FTls(t == Transport::Tls ? std::make_unique<orbu::test::TlsListener>(server.Port()) : nullptr) {}

    http::Endpoint Endpoint() const { return FTls ? FTls->Endpoint() : FServer.Endpoint(); }
    // The Host header a request to Endpoint() carries.
    std::string HostHeader() const {
        return FTls ? "localhost:" + std::to_string(FTls->Port()) : FServer.HostPort();
    }
    // The endpoint setting of the same address.
    std::string Setting() const { return FTls ? FTls->Setting() : FServer.HostPort(); }
    const orbu::test::TlsListener* Tls() const { return FTls.get(); }

private:
    const orbu::test::ScriptedServer& FServer;
    std::unique_ptr<orbu::test::TlsListener> FTls;
};

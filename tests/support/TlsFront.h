#pragma once
// The tests' side of the stand-in's TLS front (tools/standin/tls-front.py), which ctest starts
// beside the test program and names in ORBU_TLS_FRONT. A listener of the front ends TLS on
// 127.0.0.1 with one of the test certificates and relays the plain bytes to a server of the test
// (a ScriptedServer, the stand-in), so a test states and checks plain bytes whichever way they
// travelled.
//
//   ScriptedServer server({Step::Reply(HttpReply(200, "ok"))});
//   TlsListener tls(server.Port());                      // good certificate, TLS 1.2 and newer
//   http.Get(tls.Endpoint(), "/x");                      // https://localhost:<port>/x
//   EXPECT_EQ(tls.Stats().handshakes, 1u);
#include "core/Url.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orbu::test {

struct TlsStats {
    std::size_t connections = 0;    // accepted
    std::size_t handshakes = 0;     // completed
    std::size_t requestBytes = 0;   // bytes that came out of TLS from the client
};

class TlsListener {
public:
    // cert: good, expired, wronghost, selfsigned, untrusted. mode: tls12, tls10, split:N, cut:N,
    // stall (see tls-front.py). port 0 takes a free port. Throws std::runtime_error when the
    // front is not there or refuses (a fixed port that is taken, for one).
    explicit TlsListener(unsigned short backendPort, std::string_view cert = "good", std::string_view mode = "tls12",
                         unsigned short port = 0);
    ~TlsListener();
    TlsListener(const TlsListener&) = delete;
    TlsListener& operator=(const TlsListener&) = delete;

    unsigned short Port() const { return FPort; }
    // https to <host>:<port>.
    http::Endpoint Endpoint(std::string_view host = "localhost") const;
    // "https://<host>[:<port>]", the form of an endpoint setting, the port left out when it is 443.
    std::string Setting(std::string_view host = "localhost") const;
    TlsStats Stats() const;

private:
    unsigned short FPort = 0;
};

// One command to the front, its one-line answer ("error ..." included).
std::string TlsFrontCommand(const std::string& line);

}  // namespace orbu::test

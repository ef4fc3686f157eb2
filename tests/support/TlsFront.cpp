/*
 * Controls the TLS front through one-line text commands, each sent over a new loopback connection
 * that ends once the answer is read. Opening a listener yields its port, which then identifies it
 * in the later stats and close commands and goes into the endpoint and setting that tests hand to
 * a client.
 */
#include "TlsFront.h"

#include "platform/Win.h"
#include "platform/net/Socket.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orbu::test {

namespace {

unsigned short FrontControlPort() {
    const char* where = std::getenv("ORBU_TLS_FRONT");
    const std::string text = where ? where : "";
    const std::string prefix = "127.0.0.1:";
    if (text.rfind(prefix, 0) != 0)
        throw std::runtime_error("ORBU_TLS_FRONT is not set: run the HTTPS tests through ctest, which starts "
                                 "tools/standin/with-tls-front.sh");
    return static_cast<unsigned short>(std::atoi(text.c_str() + prefix.size()));
}

}  // namespace

std::string TlsFrontCommand(const std::string& line) {
    TWinsockStartup winsock;
    TSocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid()) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(FrontControlPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In milliseconds and applied to each recv, so a silent front fails the test instead of
    // hanging it.
    DWORD timeout = 10000;
    setsockopt(s.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (connect(s.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("the TLS front does not answer on its control port");
    const std::string out = line + "\n";
    if (send(s.Get(), out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size()))
        throw std::runtime_error("cannot talk to the TLS front");
    std::string answer;
    char c;
    // Reads byte by byte up to the newline, which is dropped, so the longest answer accepted is
    // 4095 characters. A closed connection or a time-out makes n differ from 1 and throws.
    while (answer.size() < 4096) {
        int n = recv(s.Get(), &c, 1, 0);
        if (n != 1) throw std::runtime_error("the TLS front did not answer \"" + line + "\"");
        if (c == '\n') return answer;
        answer += c;
    }
    throw std::runtime_error("the TLS front's answer has no end");
}

TlsListener::TlsListener(unsigned short backendPort, std::string_view cert, std::string_view mode,
                         unsigned short port) {
    const std::string answer = TlsFrontCommand("open " + std::string(cert) + " " + std::to_string(backendPort) + " " +
                                               std::string(mode) + " " + std::to_string(port));
    // "port 50123" gives 50123. The port is taken from the answer because the one asked for may be
    // 0.
    if (answer.rfind("port ", 0) != 0) throw std::runtime_error("TLS front: " + answer);
    FPort = static_cast<unsigned short>(std::atoi(answer.c_str() + 5));
}

TlsListener::~TlsListener() {
    // An exception leaving a destructor would end the test program, so a failed close is
    // swallowed.
    try {
        TlsFrontCommand("close " + std::to_string(FPort));
    } catch (...) {
        // The front ends with the test run anyway.
    }
}

http::Endpoint TlsListener::Endpoint(std::string_view host) const { return {true, std::string(host), FPort}; }

std::string TlsListener::Setting(std::string_view host) const {
    return "https://" + std::string(host) + (FPort == 443 ? "" : ":" + std::to_string(FPort));
}

TlsStats TlsListener::Stats() const {
    const std::string answer = TlsFrontCommand("stats " + std::to_string(FPort));
    unsigned connections = 0, handshakes = 0, requestBytes = 0;
    // The %u conversions need unsigned variables, while TlsStats holds size_t. An answer without
    // all three numbers, such as an error line, is thrown as text.
    if (std::sscanf(answer.c_str(), "connections=%u handshakes=%u requestbytes=%u", &connections, &handshakes,
                    &requestBytes) != 3)
        throw std::runtime_error("TLS front: " + answer);
    return TlsStats{connections, handshakes, requestBytes};
}

}  // namespace orbu::test

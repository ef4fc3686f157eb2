#pragma once
// A local stand-in of the dynamic-DNS service, for demos and end-to-end tests: an HTTP/1.1 server
// on 127.0.0.1 only, with two listeners.
//
//   update port: GET /cgi-bin/cgi_updateip.exe?accountname=..&password=..&hostname=H&domainname=D&ipaddress=..
//                answers <html><head><title>CODE</title></head>...; CODE is scripted per host key
//                "H.D" (default 1015).
//   echo port:   GET /api/getip.cfm answers the settable address as the body.
//                GET /control/echo?ip=A sets that address, /control/code?host=H.D&code=C scripts a
//                code, /control/quit asks the owner to stop (see QuitRequested).
//
// Connections are kept alive unless the client asks otherwise. Every request is recorded: its
// exact request line and headers, as received.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orbu::standin {

enum class Endpoint { Update, Echo, Control, Unknown };

struct Request {
    Endpoint endpoint = Endpoint::Unknown;
    unsigned short port = 0;    // the listener that received it
    std::string head;           // request line and headers up to and including the empty line
    std::string target;         // the request target of the request line
    // Decoded query parameters of the target, in the order sent (keys may repeat).
    std::vector<std::pair<std::string, std::string>> query;
    // When its head was complete: the benchmark takes a program's pace from these.
    std::chrono::steady_clock::time_point received;

    // First value of the query key; empty when absent.
    std::string Param(const std::string& key) const;
};

struct Options {
    unsigned short updatePort = 0;   // 0 takes an ephemeral port
    unsigned short echoPort = 0;
    std::string echoIp = "192.0.2.10";
    std::string defaultCode = "1015";
    std::map<std::string, std::string> codes;   // host key -> code
};

// Decodes %XX and '+' (as a space) in a query component.
std::string PercentDecode(const std::string& text);
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& target);

class StandIn {
public:
    // Binds both listeners and starts serving; throws std::runtime_error when a port cannot be had.
    explicit StandIn(Options options = {});
    ~StandIn();   // stops and joins every thread
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    unsigned short UpdatePort() const;
    unsigned short EchoPort() const;
    // "127.0.0.1:<port>", the form of a host setting.
    std::string UpdateHost() const;
    std::string EchoHost() const;

    void SetEchoIp(const std::string& ip);
    std::string EchoIp() const;
    void SetCode(const std::string& hostKey, const std::string& code);

    // Called on the serving thread for each request, after it is recorded (for a log file).
    void OnRequest(std::function<void(const Request&)> sink);

    std::vector<Request> Requests() const;
    std::vector<Request> Requests(Endpoint endpoint) const;
    std::size_t Count(Endpoint endpoint) const;
    // True once at least count requests of that endpoint arrived; false when the deadline passed.
    bool WaitForCount(Endpoint endpoint, std::size_t count, std::chrono::milliseconds within) const;

    // Time of the last accepted connection or request (the start when there was none).
    std::chrono::steady_clock::time_point LastActivity() const;
    bool QuitRequested() const;
    // Waits until /control/quit was asked for, or the deadline passed.
    bool WaitForQuit(std::chrono::milliseconds within) const;

    // Stops accepting, ends every connection and joins the threads. Safe to call twice.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace orbu::standin

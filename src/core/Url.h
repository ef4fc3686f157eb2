#pragma once
// Addresses of the two endpoints: parsing, the query-component encoding, and "host[:port]"
// settings.
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct Url {
    std::string host;
    unsigned port = 80;
    std::string target = "/";   // path and query as given, "/" when the address has no path
};

// Accepts only "http://host[:port][/path][?query]" (the scheme in any case). No user info,
// no fragment, no IPv6 literal; the port is 1-65535.
std::optional<Url> ParseUrl(std::string_view text);

// Every byte other than the RFC 3986 unreserved ones (ALPHA DIGIT - . _ ~) becomes %XX in
// upper-case hex, so a value can never end its parameter or the query early.
std::string PercentEncodeQueryComponent(std::string_view value);

struct HostPort {
    std::string host;
    unsigned port = 80;
};

// "host" or "host:port", blanks around it ignored; the port defaults to defaultPort.
// nullopt for an empty host, a bad port, or characters that do not belong in a host name.
std::optional<HostPort> ParseHostPort(std::string_view text, unsigned defaultPort);

// "http://host[:port]target", the port written only when it is not 80.
std::string BuildHttpUrl(const std::string& host, unsigned port, std::string_view target);

}  // namespace http

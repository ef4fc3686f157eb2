#pragma once
// Addresses of the two endpoints: parsing, the query-component encoding, and the endpoint
// settings ("host[:port]", "http://host[:port]", "https://host[:port]").
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct Url {
    bool secure = false;        // https: the exchange runs inside TLS
    std::string host;
    unsigned port = 80;
    std::string target = "/";   // path and query as given, "/" when the address has no path
};

// Accepts only "http://" or "https://" + "host[:port][/path][?query]" (the scheme in any case);
// the port defaults to 80 or 443. No user info, no fragment, no IPv6 literal; the port is 1-65535.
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

// The port a scheme implies: 443 for https, 80 for http.
constexpr unsigned DefaultPort(bool secure) { return secure ? 443 : 80; }

struct Endpoint {
    bool secure = false;
    std::string host;
    unsigned port = 80;
};

// An endpoint setting, blanks around it ignored: "host[:port]" and "http://host[:port]" take
// defaultHttpPort when no port is given, "https://host[:port]" takes 443. The scheme forms may
// end in one "/"; a path, query or anything else after the host is refused, as is any other
// scheme.
std::optional<Endpoint> ParseEndpoint(std::string_view text, unsigned defaultHttpPort);

// "http[s]://host[:port]target", the port written only when it is not the scheme's default.
std::string BuildUrl(const Endpoint& endpoint, std::string_view target);

}  // namespace http

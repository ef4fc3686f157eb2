#pragma once
// The two service endpoints: the one endpoint type, parsed from a setting ("host[:port]",
// "http://host[:port]", "https://host[:port]"), the request target check, and the
// query-component encoding.
#include <optional>
#include <string>
#include <string_view>

namespace http {

// Where a request goes: parsed once from its setting and handed on as this value.
struct Endpoint {
    bool secure = false;   // https: the exchange runs inside TLS
    std::string host;
    unsigned port = 80;
    bool operator==(const Endpoint&) const = default;
};

// The port a scheme implies: 443 for https, 80 for http.
constexpr unsigned DefaultPort(bool secure) { return secure ? 443 : 80; }

// An endpoint setting, blanks around it ignored: "host[:port]" and "http://host[:port]" take
// defaultHttpPort when no port is given, "https://host[:port]" takes 443 (the scheme in any
// case). The scheme forms may end in one "/"; a path, query, user info or anything else after
// the host is refused, as is any other scheme. The port is 1-65535; the host holds letters,
// digits, '-', '.' and '_' only.
std::optional<Endpoint> ParseEndpoint(std::string_view text, unsigned defaultHttpPort);

// A request target that can go into a request line as it is: it starts with "/" and holds no
// blank, control byte or fragment mark.
bool IsRequestTarget(std::string_view target);

// Every byte other than the RFC 3986 unreserved ones (ALPHA DIGIT - . _ ~) becomes %XX in
// upper-case hex, so a value can never end its parameter or the query early.
std::string PercentEncodeQueryComponent(std::string_view value);

}  // namespace http

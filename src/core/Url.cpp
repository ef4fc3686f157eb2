#include "core/Url.h"

#include "core/Ascii.h"

namespace http {

namespace {

bool IsHostChar(char c) { return ascii::IsAlnum(c) || c == '-' || c == '.' || c == '_'; }

bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!IsHostChar(c)) return false;
    return true;
}

std::optional<unsigned> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char c : text) {
        if (!ascii::IsDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return port;
}

std::optional<HostPort> SplitAuthority(std::string_view authority, unsigned defaultPort) {
    HostPort out;
    std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos) {
        out.port = defaultPort;
    } else {
        auto port = ParsePort(authority.substr(colon + 1));
        if (!port) return std::nullopt;
        out.port = *port;
        authority = authority.substr(0, colon);
    }
    if (!ValidHost(authority)) return std::nullopt;
    out.host = std::string(authority);
    return out;
}

// Removes "http://" or "https://" from text; nullopt when it starts with neither.
std::optional<bool> TakeScheme(std::string_view& text) {
    for (bool secure : {false, true}) {
        std::string_view scheme = secure ? "https://" : "http://";
        if (text.size() >= scheme.size() && ascii::SameText(text.substr(0, scheme.size()), scheme)) {
            text.remove_prefix(scheme.size());
            return secure;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
    auto secure = TakeScheme(text);
    if (!secure) return std::nullopt;
    std::size_t end = text.find_first_of("/?#");
    auto authority = SplitAuthority(text.substr(0, end), DefaultPort(*secure));
    if (!authority) return std::nullopt;
    Url url;
    url.secure = *secure;
    url.host = authority->host;
    url.port = authority->port;
    if (end != std::string_view::npos) {
        std::string_view rest = text.substr(end);
        if (rest.find('#') != std::string_view::npos) return std::nullopt;
        // Bytes that would break the request line are refused rather than sent.
        for (char c : rest)
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
        url.target = rest[0] == '?' ? "/" + std::string(rest) : std::string(rest);
    }
    return url;
}

std::string PercentEncodeQueryComponent(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool unreserved = ascii::IsAlnum(ch) || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(ascii::HexDigit(c >> 4));
            out.push_back(ascii::HexDigit(c));
        }
    }
    return out;
}

std::optional<HostPort> ParseHostPort(std::string_view text, unsigned defaultPort) {
    return SplitAuthority(ascii::Trim(text), defaultPort);
}

std::string BuildHttpUrl(const std::string& host, unsigned port, std::string_view target) {
    return BuildUrl(Endpoint{false, host, port}, target);
}

std::optional<Endpoint> ParseEndpoint(std::string_view text, unsigned defaultHttpPort) {
    text = ascii::Trim(text);
    bool secure = false;
    if (auto scheme = TakeScheme(text)) {
        secure = *scheme;
        if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    }
    auto authority = SplitAuthority(text, secure ? DefaultPort(true) : defaultHttpPort);
    if (!authority) return std::nullopt;
    return Endpoint{secure, authority->host, authority->port};
}

std::string BuildUrl(const Endpoint& endpoint, std::string_view target) {
    std::string url = (endpoint.secure ? "https://" : "http://") + endpoint.host;
    if (endpoint.port != DefaultPort(endpoint.secure)) url += ":" + std::to_string(endpoint.port);
    url += target.empty() ? std::string_view("/") : target;
    return url;
}

}  // namespace http

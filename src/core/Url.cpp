/*
 * Parses an endpoint setting into scheme, host and port, and checks and encodes the parts of a
 * request target. ParseEndpoint strips from the outside in: blanks, scheme, one final slash, port,
 * and what remains must be a plain host name.
 */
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
    // Five digits keep the sum at 99999 or less, so it cannot overflow before the range check.
    // "00080" is 80, while "000080" is refused for its length.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char c : text) {
        if (!ascii::IsDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return port;
}

// Removes "http://" or "https://" from text; nullopt when it starts with neither.
std::optional<bool> TakeScheme(std::string_view& text) {
    // The order does not matter, as neither scheme is a prefix of the other. The text is shortened
    // only on a match.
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

std::optional<Endpoint> ParseEndpoint(std::string_view text, unsigned defaultHttpPort) {
    text = ascii::Trim(text);
    Endpoint out;
    if (auto scheme = TakeScheme(text)) {
        out.secure = *scheme;
        // Without a scheme the slash stays and ValidHost refuses it.
        if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    }
    out.port = out.secure ? DefaultPort(true) : defaultHttpPort;
    std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        auto port = ParsePort(text.substr(colon + 1));
        if (!port) return std::nullopt;
        out.port = *port;
        text = text.substr(0, colon);
    }
    if (!ValidHost(text)) return std::nullopt;
    out.host = std::string(text);
    return out;
}

bool IsRequestTarget(std::string_view target) {
    if (target.empty() || target[0] != '/') return false;
    // Bytes that would break the request line are refused rather than sent.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '#') return false;
    return true;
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
            // A space becomes "%20", not "+", and "&" becomes "%26".
            out.push_back('%');
            out.push_back(ascii::HexDigit(c >> 4));
            out.push_back(ascii::HexDigit(c));
        }
    }
    return out;
}

}  // namespace http

/*
 * Keeps each host's cookies as an ordered list under the lower-cased host name, which Set fills
 * and CookieHeader joins into one header value. Set ignores pairs it cannot accept, then evicts
 * older entries while the list exceeds its limits.
 */
#include "core/CookieJar.h"

#include "core/Ascii.h"

namespace http {

void CookieJar::Set(std::string_view host, std::string_view setCookieValue) {
    std::string_view pair = setCookieValue.substr(0, setCookieValue.find(';'));
    // The first "=" splits the pair, so "a=b=c" gives the name a and the value b=c.
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return;
    std::string name(ascii::Trim(pair.substr(0, eq)));
    std::string value(ascii::Trim(pair.substr(eq + 1)));
    // A name that could not be sent back as it came is dropped.
    if (name.empty()) return;
    for (char c : name + value)
        if (static_cast<unsigned char>(c) < ' ' || c == ';' || c == 0x7f) return;
    if (name.size() + value.size() > kMaxCookieBytes) return;
    auto& cookies = FHosts[ascii::ToLower(host)];
    // Copied because a new cookie's name is moved into the list below, while the eviction still
    // has to recognise it.
    const std::string setName = name;
    bool replaced = false;
    for (auto& cookie : cookies) {
        if (cookie.first == name) {
            cookie.second = std::move(value);
            replaced = true;
            break;
        }
    }
    if (!replaced) cookies.emplace_back(std::move(name), std::move(value));
    // The front of the list holds the oldest; the cookie just set stays, and alone it always
    // fits the header.
    while (cookies.size() > kMaxCookiesPerHost || (cookies.size() > 1 && HeaderSize(cookies) > kMaxHeaderBytes))
        cookies.erase(cookies.begin() + (cookies.front().first == setName ? 1 : 0));
}

std::size_t CookieJar::HeaderSize(const Cookies& cookies) {
    std::size_t size = 0;
    // Must match what CookieHeader writes, separators included: a=1 and b=22 count 3 + 2 + 4 = 9
    // bytes.
    for (const auto& [name, value] : cookies) size += (size ? 2 : 0) + name.size() + 1 + value.size();
    return size;
}

std::size_t CookieJar::Count(std::string_view host) const {
    auto it = FHosts.find(ascii::ToLower(host));
    return it == FHosts.end() ? 0 : it->second.size();
}

std::string CookieJar::CookieHeader(std::string_view host) const {
    auto it = FHosts.find(ascii::ToLower(host));
    if (it == FHosts.end()) return {};
    std::string out;
    for (const auto& [name, value] : it->second) {
        if (!out.empty()) out += "; ";
        out += name + "=" + value;
    }
    return out;
}

}  // namespace http

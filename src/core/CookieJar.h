#pragma once
// Cookies that replies set, kept in memory for the run and never written anywhere.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class CookieJar {
public:
    // The usual minimums that user agents keep, and no more: a server that sets new names on
    // every reply cannot make our requests grow without end.
    static constexpr std::size_t kMaxCookiesPerHost = 50;
    static constexpr std::size_t kMaxCookieBytes = 4096;   // name and value together
    static constexpr std::size_t kMaxHeaderBytes = 8192;   // the Cookie header's value

    // Takes the value of one Set-Cookie header. Only name=value counts; the attributes after
    // the first ';' are ignored. A later cookie of the same name replaces the earlier one and
    // keeps its place. A cookie larger than kMaxCookieBytes is ignored; when a host would hold
    // more than kMaxCookiesPerHost cookies, or its header more than kMaxHeaderBytes, the
    // oldest cookies go first.
    void Set(std::string_view host, std::string_view setCookieValue);
    // "a=1; b=2" in the order the cookies were first set, or empty when the host has none.
    std::string CookieHeader(std::string_view host) const;
    std::size_t Count(std::string_view host) const;
    void Clear() { FHosts.clear(); }

private:
    using Cookies = std::vector<std::pair<std::string, std::string>>;
    static std::size_t HeaderSize(const Cookies& cookies);
    // Host names compare without regard to case.
    std::map<std::string, Cookies> FHosts;
};

}  // namespace http

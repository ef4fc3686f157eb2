#pragma once
// Cookies that replies set, kept in memory for the run and never written anywhere.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class CookieJar {
public:
    // Takes the value of one Set-Cookie header. Only name=value counts; the attributes after
    // the first ';' are ignored. A later cookie of the same name replaces the earlier one.
    void Set(std::string_view host, std::string_view setCookieValue);
    // "a=1; b=2" in the order the cookies were first set, or empty when the host has none.
    std::string CookieHeader(std::string_view host) const;
    void Clear() { FHosts.clear(); }

private:
    // Host names compare without regard to case.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> FHosts;
};

}  // namespace http

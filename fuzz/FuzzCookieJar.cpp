// The cookie jar under any series of Set-Cookie values: its bounds always hold, the header
// it builds holds only what can go back on the wire, and a cookie just taken is sent back.
#include "FuzzCheck.h"
#include "core/CookieJar.h"

#include <string>

namespace {

const char* const kHosts[] = {"dyn.test", "DYN.test", "echo.test"};

bool Sendable(std::string_view header) {
    for (char c : header)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// One Set-Cookie value per line; the first byte of a line picks the host.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    http::CookieJar jar;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty()) continue;
        const char* host = kHosts[static_cast<unsigned char>(line[0]) % 3];
        std::string_view value = line.substr(1);
        jar.Set(host, value);

        for (const char* h : kHosts) {
            std::string header = jar.CookieHeader(h);
            FUZZ_CHECK(jar.Count(h) <= http::CookieJar::kMaxCookiesPerHost);
            FUZZ_CHECK(header.size() <= http::CookieJar::kMaxHeaderBytes);
            FUZZ_CHECK(Sendable(header));
            FUZZ_CHECK((jar.Count(h) == 0) == header.empty());
        }
        // A well-formed cookie within the size bound is in the header right after it was set.
        std::string_view pair = value.substr(0, value.find(';'));
        std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name(Trim(pair.substr(0, eq))), val(Trim(pair.substr(eq + 1)));
        if (name.empty() || name.size() + val.size() > http::CookieJar::kMaxCookieBytes) continue;
        if (!Sendable(name + val) || (name + val).find(';') != std::string::npos) continue;
        std::string header = "; " + jar.CookieHeader(host) + ";";
        FUZZ_CHECK(header.find("; " + name + "=" + val + ";") != std::string::npos);
    }
    return 0;
}

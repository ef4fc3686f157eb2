// Addresses and the query encoding: what parses builds back to the same address, and every
// encoded value holds only unreserved bytes and escapes that decode to the very input.
#include "FuzzCheck.h"
#include "core/Ascii.h"
#include "core/Url.h"

#include <string>

namespace {

bool Unreserved(char c) { return ascii::IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;   // lower-case digits are not ours to send
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string encoded = http::PercentEncodeQueryComponent(text);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            int hi = Hex(encoded[i + 1]), lo = Hex(encoded[i + 2]);
            FUZZ_CHECK(hi >= 0 && lo >= 0);
            char c = static_cast<char>(hi * 16 + lo);
            FUZZ_CHECK(!Unreserved(c));
            decoded += c;
            i += 2;
        } else {
            FUZZ_CHECK(Unreserved(encoded[i]));
            decoded += encoded[i];
        }
    }
    FUZZ_CHECK(decoded == text);

    if (auto url = http::ParseUrl(text)) {
        FUZZ_CHECK(!url->host.empty());
        FUZZ_CHECK(url->port >= 1 && url->port <= 65535);
        FUZZ_CHECK(!url->target.empty() && url->target[0] == '/');
        auto again = http::ParseUrl(http::BuildHttpUrl(url->host, url->port, url->target));
        FUZZ_CHECK(again && again->host == url->host && again->port == url->port && again->target == url->target);
    }

    if (auto hp = http::ParseHostPort(text, 81)) {
        FUZZ_CHECK(!hp->host.empty());
        FUZZ_CHECK(hp->port >= 1 && hp->port <= 65535);
        auto again = http::ParseHostPort(hp->host + ":" + std::to_string(hp->port), 80);
        FUZZ_CHECK(again && again->host == hp->host && again->port == hp->port);
        auto url = http::ParseUrl(http::BuildHttpUrl(hp->host, hp->port, "/api/getip.cfm"));
        FUZZ_CHECK(url && url->host == hp->host && url->port == hp->port);
    }
    return 0;
}

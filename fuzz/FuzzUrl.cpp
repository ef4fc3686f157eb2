// Endpoints and the query encoding: an endpoint written out again parses to itself, and every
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

    for (unsigned defaultPort : {80u, 81u}) {
        auto endpoint = http::ParseEndpoint(text, defaultPort);
        if (!endpoint) continue;
        FUZZ_CHECK(!endpoint->host.empty());
        FUZZ_CHECK(endpoint->port >= 1 && endpoint->port <= 65535);
        // Written out again with its scheme and port, it names the same endpoint.
        const std::string written = (endpoint->secure ? "https://" : "http://") + endpoint->host + ":" +
                                    std::to_string(endpoint->port) + "/";
        auto again = http::ParseEndpoint(written, 80);
        FUZZ_CHECK(again && *again == *endpoint);
        FUZZ_CHECK(http::IsRequestTarget("/" + endpoint->host));
    }

    if (http::IsRequestTarget(text)) {
        FUZZ_CHECK(text[0] == '/');
        for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) > ' ' && c != 0x7f && c != '#');
    }
    return 0;
}

// The reply parser must reach the same outcome however the bytes arrive: the input is parsed
// whole, byte by byte, and in pieces cut where its first bytes say, and the three must agree.
#include "FuzzCheck.h"
#include "core/HttpMessage.h"

#include <string>
#include <vector>

namespace {

struct Outcome {
    http::ResponseParser::State state;
    http::ParseError error;
    int status;
    int minor;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::size_t used;
    bool keepAlive;
    bool success;

    bool operator==(const Outcome& o) const {
        if (state != o.state || error != o.error) return false;
        // A failed parse keeps whatever it had reached; only the error itself must agree.
        if (state == http::ResponseParser::State::Failed) return true;
        return status == o.status && minor == o.minor && reason == o.reason && headers == o.headers &&
               body == o.body && used == o.used && keepAlive == o.keepAlive && success == o.success;
    }
};

Outcome Parse(std::string_view bytes, const std::vector<std::size_t>& cuts, bool eof, const http::ParserLimits& limits) {
    http::ResponseParser parser(limits);
    std::size_t used = 0, from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t to : ends) {
        if (to < from) continue;
        std::size_t n = parser.Feed(bytes.substr(from, to - from));
        FUZZ_CHECK(n <= to - from);
        used += n;
        if (n < to - from) break;   // the reply ended inside this piece
        from = to;
    }
    if (eof && !parser.Done() && !parser.Failed()) parser.FeedEof();
    Outcome o{parser.GetState(), parser.Error(), parser.Status(), parser.VersionMinor(), parser.Reason(),
              parser.Headers(), parser.Body(), used, parser.KeepAlive(), parser.Success()};
    FUZZ_CHECK(o.body.size() <= limits.maxBody);
    FUZZ_CHECK(parser.Done() || parser.Failed() || !eof);
    FUZZ_CHECK(!parser.Failed() || parser.Error() != http::ParseError::None);
    if (parser.Done()) {
        FUZZ_CHECK(parser.Status() >= 200 && parser.Status() <= 999);
        FUZZ_CHECK(parser.Success() == (parser.Status() <= 299 && !parser.HasLocation()));
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::uint8_t control = in.Byte();
    bool eof = control & 1;
    http::ParserLimits limits;
    if (control & 2) {   // small limits, so that every limit is reached by short inputs
        limits.maxLine = 16 + in.Byte() % 64;
        limits.maxHeaderBytes = 32 + in.Byte() % 256;
        limits.maxChunkSizeDigits = 1 + in.Byte() % 8;
        limits.maxBody = in.Byte() % 128;
    }
    std::size_t cutCount = (control >> 2) % 8;
    std::vector<std::uint8_t> cutBytes;
    for (std::size_t i = 0; i < cutCount; ++i) cutBytes.push_back(in.Byte());
    const std::string bytes(in.Rest());

    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (std::uint8_t b : cutBytes) {
        at += b;
        cuts.push_back(std::min(at, bytes.size()));
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < bytes.size(); ++i) everyByte.push_back(i);

    Outcome whole = Parse(bytes, {}, eof, limits);
    FUZZ_CHECK(Parse(bytes, cuts, eof, limits) == whole);
    FUZZ_CHECK(Parse(bytes, everyByte, eof, limits) == whole);
    return 0;
}

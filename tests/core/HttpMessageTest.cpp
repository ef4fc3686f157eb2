/*
 * Runs the parser of HTTP replies and the builder of GET requests on literal strings, without a
 * socket. Parse feeds a ResponseParser a list of pieces and condenses its final state into an
 * Outcome, which is compared with the one given in the table from Cases. Each of those inputs is
 * fed whole, in two pieces and byte by byte; a second table repeats the two-piece feeds under
 * small limits. The remaining tests call the parser or BuildGetRequest directly.
 */
#include "core/HttpMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using http::ParseError;
using http::ResponseParser;

namespace {

// The result of a parse as one value, so that a single comparison covers all of it. Parse copies
// success and keepAlive even after a failure, and Err expects false for both, so a failed parser
// must report neither.
struct Outcome {
    bool done = false;
    ParseError error = ParseError::None;
    int status = 0;
    std::string body;
    bool success = false;
    bool keepAlive = false;
    std::size_t used = 0;   // bytes of the input that belonged to the reply
};

// Has to name every field: with one left out, two parses could differ in it and still pass as
// equal.
bool operator==(const Outcome& a, const Outcome& b) {
    return a.done == b.done && a.error == b.error && a.status == b.status && a.body == b.body &&
           a.success == b.success && a.keepAlive == b.keepAlive && a.used == b.used;
}

// gtest finds this operator and prints both sides of a failed comparison with it, instead of the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{done=" << o.done << " error=" << http::ParseErrorText(o.error) << " status=" << o.status
              << " body=\"" << o.body << "\" success=" << o.success << " keepAlive=" << o.keepAlive
              << " used=" << o.used << "}";
}

// Feeds the input in the given pieces, then the end of the connection when eof is set.
Outcome Parse(const std::vector<std::string_view>& pieces, bool eof, http::ParserLimits limits = {}) {
    ResponseParser p(limits);
    Outcome o;
    for (auto piece : pieces) {
        // Feed returns how many bytes it took, and a short count ends the loop. When a cut falls
        // exactly at the end of the reply, the first piece is used up and the next one is still
        // offered, so a finished parser must take 0 bytes of it.
        std::size_t used = p.Feed(piece);
        o.used += used;
        if (used < piece.size()) break;
    }
    // Called whatever Feed has met, errors included: the body over the cap in the limits test must
    // still end as BodyTooLarge, not as Truncated.
    if (eof) p.FeedEof();
    o.done = p.Done();
    o.error = p.Error();
    o.status = p.Status();
    o.body = p.Body();
    o.success = p.Success();
    o.keepAlive = p.KeepAlive();
    if (!o.done) {   // where a failed parse stopped, and what it held, is of no interest
        o.used = 0;
        o.body.clear();
    }
    return o;
}

struct Case {
    const char* name;
    std::string input;
    bool eof;   // the server closes after sending input
    Outcome expected;
};

constexpr std::size_t kAll = static_cast<std::size_t>(-1);   // the reply is the whole input

// The default for used is right unless bytes follow the reply, as in the second case of the table,
// which passes its own count.
Outcome Ok(int status, std::string body, bool success, bool keepAlive, std::size_t used = kAll) {
    return Outcome{true, ParseError::None, status, std::move(body), success, keepAlive, used};
}
// Body and used are empty because Parse clears them after a failure; the status 0 is replaced by
// the test before it compares.
Outcome Err(ParseError e) { return Outcome{false, e, 0, {}, false, false, 0}; }

std::vector<Case> Cases() {
    std::vector<Case> c;
    auto add = [&](const char* name, std::string input, bool eof, Outcome expected) {
        // Must come before push_back, which moves input away and leaves its size unknown.
        if (expected.used == kAll) expected.used = input.size();
        c.push_back({name, std::move(input), eof, std::move(expected)});
    };
    std::string cl = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n1.2.3.4\r\n";
    add("content-length", cl, false, Ok(200, "1.2.3.4\r\n", true, true));
    add("content-length, extra bytes left unused", cl + "HTTP/1.1 200", false, Ok(200, "1.2.3.4\r\n", true, true, cl.size()));
    // Chunks of 4, 3 and 1 bytes, "10.0", ".0." and "1", join to 10.0.0.1. The extension after the
    // first size is passed over, and so is the trailer X-T, whose blank line ends the reply.
    std::string ch = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n10.0\r\n3\r\n.0.\r\n1\r\n1\r\n0\r\nX-T: 1\r\n\r\n";
    add("chunked with extension and trailer", ch, false, Ok(200, "10.0.0.1", true, true));
    // A is ten in hex, the length of the digits that follow. The gzip named before chunked is not
    // undone: the body comes out as it was sent.
    std::string chu = "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n";
    add("chunked last coding, upper-case hex", chu, false, Ok(200, "0123456789", true, true));
    // With neither a length nor chunks only the close ends the body, so the end of input completes
    // the reply and the connection cannot be kept.
    add("close-delimited", "HTTP/1.1 200 OK\r\n\r\n5.6.7.8", true, Ok(200, "5.6.7.8", true, false));
    add("close-delimited, other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nab", true,
        Ok(200, "ab", true, false));
    // The interim reply is read past together with its header; status and body come from the
    // second one, while used counts both.
    std::string c100 = "HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    add("100 then 200", c100, false, Ok(200, "hi", true, true));
    // The length of 5 has to be ignored: waiting for a body that a 204 never has would leave the
    // parse unfinished.
    std::string c204 = "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n";
    add("204 has no body", c204, false, Ok(204, "", true, true));
    // Complete at the blank line, with no length and no close, yet not a success.
    add("304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", false, Ok(304, "", false, true));
    add("200 empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, Ok(200, "", true, true));
    std::string c404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!";
    add("404 read whole, not success", c404, false, Ok(404, "no!", false, true));
    // A Location header alone turns a 200 into no success. Its lower-case spelling also shows that
    // header names match without case.
    std::string loc = "HTTP/1.1 200 OK\r\nlocation: http://x/\r\nContent-Length: 1\r\n\r\nx";
    add("200 with Location is no success", loc, false, Ok(200, "x", false, true));
    // In a list with both words, close wins.
    std::string closeHdr = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive, close\r\nContent-Length: 1\r\n\r\nx";
    add("Connection: close", closeHdr, false, Ok(200, "x", true, false));
    // An HTTP/1.0 reply is not kept by default; the next case adds the header that asks for it.
    std::string h10 = "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx";
    add("HTTP/1.0 closes", h10, false, Ok(200, "x", true, false));
    std::string h10ka = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx";
    add("HTTP/1.0 keep-alive", h10ka, false, Ok(200, "x", true, true));
    std::string lf = "HTTP/1.1 200 OK\nContent-Length: 2\n\nok";
    add("bare LF line ends", lf, false, Ok(200, "ok", true, true));
    std::string noReason = "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n";
    add("status line without reason", noReason, false, Ok(200, "", true, true));
    // The indented line continues X-A; taken as a line of its own it would fail for want of a
    // colon.
    std::string fold = "HTTP/1.1 200 OK\r\nX-A: one\r\n  two\r\nContent-Length: 0\r\n\r\n";
    add("folded header", fold, false, Ok(200, "", true, true));
    // Repeated lengths pass only when they agree; 1 and 2 further down end in BadContentLength.
    std::string dupLen = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx";
    add("equal duplicate lengths", dupLen, false, Ok(200, "x", true, true));
    // The chunks decide and the 99 is ignored, but the contradiction costs the connection, which
    // HTTP/1.1 would otherwise keep.
    std::string both = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n";
    add("chunked beats length, connection not kept", both, false, Ok(200, "x", true, false));

    add("garbage status line", "SSH-2.0-OpenSSH\r\n\r\n", false, Err(ParseError::BadStatusLine));
    add("HTTP/2 status line", "HTTP/2 200 OK\r\n\r\n", false, Err(ParseError::BadStatusLine));
    add("status with letters", "HTTP/1.1 2x0 OK\r\n\r\n", false, Err(ParseError::BadStatusLine));
    // Must not be read as status 200 followed by a reason of 0.
    add("status glued to reason", "HTTP/1.1 2000\r\n\r\n", false, Err(ParseError::BadStatusLine));
    // There is no line end in it, so the status line never completes and the close makes it
    // Truncated, not BadStatusLine.
    add("an HTML page instead of a reply", "<html><body>1.2.3.4</body></html>", true, Err(ParseError::Truncated));
    // Unlike 100, a 101 is not skipped as an interim reply.
    add("101 switching", "HTTP/1.1 101 Switching\r\n\r\n", false, Err(ParseError::UnsupportedStatus));
    add("header without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false, Err(ParseError::BadHeader));
    add("space before colon", "HTTP/1.1 200 OK\r\nX : y\r\n\r\n", false, Err(ParseError::BadHeader));
    add("fold without header", "HTTP/1.1 200 OK\r\n x\r\n\r\n", false, Err(ParseError::BadHeader));
    add("negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Err(ParseError::BadContentLength));
    add("differing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx", false,
        Err(ParseError::BadContentLength));
    add("bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
        Err(ParseError::BadChunkSize));
    // Nine digits are refused although their value is only 1: the limit is on the digits, not just
    // on the number.
    add("chunk size too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000001\r\nx\r\n", false,
        Err(ParseError::ChunkSizeTooLong));
    // After the one byte x a line end is due, and y stands in its place.
    add("chunk without line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n", false,
        Err(ParseError::BadChunkEnd));
    add("cut off mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1.2.3", true, Err(ParseError::Truncated));
    add("cut off mid-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n1.2", true,
        Err(ParseError::Truncated));
    // All the data is there, but without the chunk of size 0 the reply has no end.
    add("cut off before last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n", true,
        Err(ParseError::Truncated));
    add("cut off in headers", "HTTP/1.1 200 OK\r\nContent-Len", true, Err(ParseError::Truncated));
    add("closed before any byte", "", true, Err(ParseError::ClosedBeforeReply));
    // Refused on the header alone: no body byte is sent and the connection stays open.
    add("length beyond the body cap", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false,
        Err(ParseError::BodyTooLarge));
    return c;
}

// Every case, fed whole, split once at every offset, and byte by byte: the outcome must not
// depend on how the bytes arrive.
TEST(ResponseParser, SameOutcomeForEverySplit) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Outcome whole = Parse({c.input}, c.eof);
        Outcome expected = c.expected;
        if (!expected.done) expected.status = whole.status;   // read before the failure, not checked
        EXPECT_EQ(whole, expected);
        // Running up to and including the size adds the two cuts with an empty piece, first or
        // last, which must change nothing.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            std::string_view in = c.input;
            Outcome split = Parse({in.substr(0, cut), in.substr(cut)}, c.eof);
            // An ASSERT leaves the whole test at the first bad offset, so one fault is not
            // reported for each cut; the cases after it are then not run.
            ASSERT_EQ(split, whole) << "split at " << cut;
        }
        std::vector<std::string_view> bytes;
        // The view is made before substr is called. The substr of std::string would return a
        // temporary and leave dangling views in the list.
        for (std::size_t i = 0; i < c.input.size(); ++i) bytes.push_back(std::string_view(c.input).substr(i, 1));
        EXPECT_EQ(Parse(bytes, c.eof), whole) << "byte by byte";
    }
}

TEST(ResponseParser, LimitsOnLinesHeadersAndBody) {
    http::ParserLimits small;
    // The long line has 43 characters, over 32, while its reply is 64 bytes in all and so within
    // maxHeaderBytes. The eight short headers take 48 bytes and reach 65 with the 17 of the status
    // line. The two chunks of 5 make 10, over the body cap of 8.
    small.maxLine = 32;
    small.maxHeaderBytes = 64;
    small.maxBody = 8;
    struct L { const char* name; std::string input; bool eof; ParseError error; } cases[] = {
        {"long line", "HTTP/1.1 200 OK\r\nX: " + std::string(40, 'a') + "\r\n\r\n", false, ParseError::LineTooLong},
        {"many headers", "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\nG: 7\r\nH: 8\r\n\r\n", false,
         ParseError::HeadersTooLarge},
        {"endless status line", std::string(100, 'H'), false, ParseError::LineTooLong},
        {"long body by length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", false, ParseError::BodyTooLarge},
        {"long body by chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n5\r\n", false,
         ParseError::BodyTooLarge},
        {"long body until close", "HTTP/1.1 200 OK\r\n\r\n123456789", true, ParseError::BodyTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Because the error must be the same at every cut, the limits have to count across calls
        // of Feed and not within one piece.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            std::string_view in = c.input;
            Outcome o = Parse({in.substr(0, cut), in.substr(cut)}, c.eof, small);
            ASSERT_FALSE(o.done) << "split at " << cut;
            ASSERT_EQ(o.error, c.error) << "split at " << cut;
        }
    }
}

TEST(ResponseParser, HeadersAndCookiesOfTheFinalReply) {
    ResponseParser p;
    // The cookie of the interim reply must be gone. Those of the final reply keep their attributes
    // and their order, and other header values lose their outer blanks.
    p.Feed("HTTP/1.1 100 Continue\r\nSet-Cookie: early=1\r\n\r\n"
           "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nX-Y:  spaced  \r\nset-cookie: b=2\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(p.Done());
    EXPECT_EQ(p.SetCookies(), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(p.Header("x-y"), nullptr);
    EXPECT_EQ(*p.Header("x-y"), "spaced");
    EXPECT_EQ(p.Reason(), "OK");
    EXPECT_TRUE(p.StartedReply());
}

TEST(ResponseParser, BinaryBodyKeptByteForByte) {
    // The explicit 6 keeps what follows the zero byte; built from the literal alone, the string
    // would end after the a.
    std::string body("a\0b\r\n\xff", 6);
    ResponseParser p;
    p.Feed("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n" + body);
    ASSERT_TRUE(p.Done());
    EXPECT_EQ(p.Body(), body);
}

TEST(BuildGetRequest, HeaderOrderAndPort) {
    // The number at the end of the two https cases is the port that Host leaves out, so 443
    // vanishes there and 80 is named; the cases without it leave out 80. An empty content type or
    // cookie drops its header line altogether.
    struct C { const char* name; http::GetRequest r; const char* expected; } cases[] = {
        {"echo form: no content type, port 81",
         {"echo.test", 81, "/api/getip.cfm", "", "text/html, */*", "Mozilla/3.0 (compatible; Indy Library)", ""},
         "GET /api/getip.cfm HTTP/1.1\r\nHost: echo.test:81\r\nAccept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"},
        {"update form: content type, port 80, cookie",
         {"dyn.test", 80, "/cgi-bin/cgi_updateip.exe?a=1", "text/html", "text/html, */*", "UA", "s=1; t=2"},
         "GET /cgi-bin/cgi_updateip.exe?a=1 HTTP/1.1\r\nContent-Type: text/html\r\nHost: dyn.test\r\n"
         "Accept: text/html, */*\r\nUser-Agent: UA\r\nCookie: s=1; t=2\r\n\r\n"},
        {"https default port 443 left out", {"dyn.test", 443, "/", "", "A", "UA", "", 443},
         "GET / HTTP/1.1\r\nHost: dyn.test\r\nAccept: A\r\nUser-Agent: UA\r\n\r\n"},
        {"https on port 80 names it", {"dyn.test", 80, "/", "", "A", "UA", "", 443},
         "GET / HTTP/1.1\r\nHost: dyn.test:80\r\nAccept: A\r\nUser-Agent: UA\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::BuildGetRequest(c.r), c.expected) << c.name;
}

}  // namespace

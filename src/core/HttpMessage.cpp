/*
 * Builds the text of a GET request and parses the reply to it from bytes that arrive in pieces of
 * any size. Feed drives a state machine: TakeLine gathers whole lines for the status line,
 * headers, chunk sizes and trailers, while body bytes go straight to FBody. At the blank line
 * after the headers, OnHeadersEnd decides how the body is framed, and so which state follows. Fail
 * ends parsing for good. FeedEof must report a closed connection, since a body without a length or
 * chunks ends only there. Success and KeepAlive are false until the state is Done.
 */
#include "core/HttpMessage.h"

#include "core/Ascii.h"

#include <algorithm>

namespace http {

namespace {

using ascii::HexValue;
using ascii::IsBlank;
using ascii::SameText;
using ascii::Trim;

// The characters allowed in a header name. A blank is not among them, so "Host : x" is refused for
// the blank before its colon.
bool IsTokenChar(char c) {
    return ascii::IsAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string BuildGetRequest(const GetRequest& r) {
    std::string out = "GET " + (r.target.empty() ? std::string("/") : r.target) + " HTTP/1.1\r\n";
    if (!r.contentType.empty()) out += "Content-Type: " + r.contentType + "\r\n";
    out += "Host: " + r.host;
    // With defaultPort 80, port 8080 gives "Host: name:8080" and port 80 gives just "Host: name".
    if (r.port != r.defaultPort) out += ":" + std::to_string(r.port);
    out += "\r\n";
    out += "Accept: " + r.accept + "\r\n";
    out += "User-Agent: " + r.userAgent + "\r\n";
    if (!r.cookie.empty()) out += "Cookie: " + r.cookie + "\r\n";
    out += "\r\n";
    return out;
}

const char* ParseErrorText(ParseError error) {
    switch (error) {
    case ParseError::None: return "no error";
    case ParseError::BadStatusLine: return "invalid status line";
    case ParseError::LineTooLong: return "header line too long";
    case ParseError::HeadersTooLarge: return "headers too large";
    case ParseError::BadHeader: return "invalid header line";
    case ParseError::BadContentLength: return "invalid Content-Length";
    case ParseError::BadChunkSize: return "invalid chunk size";
    case ParseError::ChunkSizeTooLong: return "chunk size too long";
    case ParseError::BadChunkEnd: return "chunk not ended by a line break";
    case ParseError::BodyTooLarge: return "reply body too large";
    case ParseError::UnsupportedStatus: return "unexpected interim status";
    case ParseError::ClosedBeforeReply: return "connection closed before the reply";
    case ParseError::Truncated: return "connection closed inside the reply";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can still
    // warn when a new ParseError lacks its text.
    return "unknown error";
}

ResponseParser::ResponseParser(ParserLimits limits) : FLimits(limits) {}

// Failed is final: Feed's loop stops on it and FeedEof returns early, so the first error is the
// one kept. Callers return right after this, so that no later step overwrites the state.
void ResponseParser::Fail(ParseError error) {
    FState = State::Failed;
    FError = error;
}

// Collects one line ending in LF (a CR before it is dropped); false while the line is open.
bool ResponseParser::TakeLine(const char*& p, const char* end, std::string& line) {
    // An unfinished line stays in FLine between calls, so a line may be split anywhere, even
    // between CR and LF. False can also mean that Fail was called; either way the caller must not
    // use line.
    while (p < end) {
        char c = *p++;
        // Chunk framing lines stay out of the header total, or a long body in many small chunks
        // would use it up. Status lines, headers and trailers count, and the total is not reset
        // after an interim reply, so a run of those is bounded too.
        if (FState != State::ChunkSize && FState != State::ChunkDataEnd) {
            if (++FHeaderBytes > FLimits.maxHeaderBytes) {
                Fail(ParseError::HeadersTooLarge);
                return false;
            }
        }
        if (c == '\n') {
            if (!FLine.empty() && FLine.back() == '\r') FLine.pop_back();
            line.swap(FLine);
            FLine.clear();
            return true;
        }
        // Tested after the line feed, so a line of exactly maxLine characters still passes; a CR
        // before the line feed counts as one of them.
        if (FLine.size() >= FLimits.maxLine) {
            Fail(ParseError::LineTooLong);
            return false;
        }
        FLine.push_back(c);
    }
    return false;
}

std::size_t ResponseParser::Feed(const char* data, std::size_t size) {
    const char* p = data;
    const char* end = data + size;
    std::string line;
    // Each pass handles one line or one run of body bytes and may change the state, so a single
    // buffer can carry a whole reply.
    while (p < end && FState != State::Done && FState != State::Failed) {
        const char* before = p;
        switch (FState) {
        case State::StatusLine:
            if (TakeLine(p, end, line)) {
                // Stray blank lines between replies are tolerated, as most clients do.
                if (!line.empty()) OnStatusLine(line);
            }
            break;
        case State::Headers:
            if (TakeLine(p, end, line)) {
                if (line.empty()) OnHeadersEnd();
                else OnHeaderLine(line);
            }
            break;
        case State::Body: {
            // Takes no more than the body still lacks. With 10 bytes remaining and 15 in the
            // buffer, 10 are appended, the state becomes Done and the other 5 are left to the
            // caller.
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(FRemaining, end - p));
            FBody.append(p, n);
            p += n;
            FRemaining -= n;
            if (FRemaining == 0) FState = State::Done;
            break;
        }
        case State::ChunkSize:
            if (TakeLine(p, end, line)) OnChunkSizeLine(line);
            break;
        case State::ChunkData: {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(FRemaining, end - p));
            FBody.append(p, n);
            p += n;
            FRemaining -= n;
            // The chunk's data must be followed by an empty line, which ChunkDataEnd checks before
            // the next size is read.
            if (FRemaining == 0) FState = State::ChunkDataEnd;
            break;
        }
        case State::ChunkDataEnd:
            if (TakeLine(p, end, line)) {
                if (line.empty()) FState = State::ChunkSize;
                else Fail(ParseError::BadChunkEnd);
            }
            break;
        case State::Trailers:
            // Trailer fields carry nothing we use; an empty line ends the reply.
            if (TakeLine(p, end, line) && line.empty()) FState = State::Done;
            break;
        case State::UntilClose: {
            std::size_t n = end - p;
            // No length was announced, so the limit is checked on every piece before it is
            // appended. The framed bodies are checked once, when their size is known.
            if (FBody.size() + n > FLimits.maxBody) {
                Fail(ParseError::BodyTooLarge);
                break;
            }
            FBody.append(p, n);
            p = end;
            break;
        }
        case State::Done:
        case State::Failed:
            break;
        }
        FBytesSeen += p - before;
    }
    return p - data;
}

void ResponseParser::FeedEof() {
    if (FState == State::Done || FState == State::Failed) return;
    if (FState == State::UntilClose) {
        FState = State::Done;
        return;
    }
    // Blank lines before a status line count as bytes seen, so a close after them is Truncated,
    // not ClosedBeforeReply.
    Fail(FBytesSeen == 0 ? ParseError::ClosedBeforeReply : ParseError::Truncated);
}

void ResponseParser::OnStatusLine(const std::string& line) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !ascii::IsDigit(line[7]) || line[8] != ' ') {
        Fail(ParseError::BadStatusLine);
        return;
    }
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (!ascii::IsDigit(line[i])) {
            Fail(ParseError::BadStatusLine);
            return;
        }
        status = status * 10 + (line[i] - '0');
    }
    // Refuses "099" as below 100 and "2000" because a fourth digit stands where a space or the end
    // must be.
    if (status < 100 || (line.size() > 12 && line[12] != ' ')) {
        Fail(ParseError::BadStatusLine);
        return;
    }
    FMinor = line[7] - '0';
    FStatus = status;
    // The reason starts after the space at index 12; "HTTP/1.1 200" and "HTTP/1.1 200 " both give
    // an empty one.
    FReason = line.size() > 13 ? line.substr(13) : std::string();
    FHeaders.clear();
    FState = State::Headers;
}

void ResponseParser::OnHeaderLine(const std::string& line) {
    // Reading line[0] relies on Feed, which sends empty lines to OnHeadersEnd instead.
    if (IsBlank(line[0])) {
        // An obsolete folded continuation belongs to the header before it.
        if (FHeaders.empty()) {
            Fail(ParseError::BadHeader);
            return;
        }
        // The pieces are joined by one space: "a" continued by "   b" becomes "a b".
        std::string& value = FHeaders.back().second;
        std::string_view more = Trim(line);
        if (!more.empty()) {
            if (!value.empty()) value += ' ';
            value.append(more);
        }
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
        Fail(ParseError::BadHeader);
        return;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!IsTokenChar(line[i])) {
            Fail(ParseError::BadHeader);
            return;
        }
    }
    std::string_view value = Trim(std::string_view(line).substr(colon + 1));
    FHeaders.emplace_back(line.substr(0, colon), std::string(value));
}

void ResponseParser::OnHeadersEnd() {
    if (FStatus < 200) {
        if (FStatus == 101) {
            Fail(ParseError::UnsupportedStatus);
            return;
        }
        // An interim reply: its headers mean nothing for the final one.
        FHeaders.clear();
        FState = State::StatusLine;
        return;
    }
    FConnectionClose = false;
    FConnectionKeepAlive = false;
    bool chunked = false;
    bool otherCoding = false;
    bool haveLength = false;
    std::uint64_t length = 0;
    for (const auto& [name, value] : FHeaders) {
        if (SameText(name, "Connection")) {
            for (std::string_view item : ascii::SplitList(value)) {
                if (SameText(item, "close")) FConnectionClose = true;
                if (SameText(item, "keep-alive")) FConnectionKeepAlive = true;
            }
        } else if (SameText(name, "Transfer-Encoding")) {
            // Only the last coding decides the framing.
            for (std::string_view item : ascii::SplitList(value)) {
                // Each item overwrites the last one's result, across repeated headers too: "gzip,
                // chunked" ends as chunked, "chunked, gzip" as another coding.
                chunked = SameText(item, "chunked");
                otherCoding = !chunked;
            }
        } else if (SameText(name, "Content-Length")) {
            std::string_view v = value;
            // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot
            // wrap. Leading zeros count toward the eighteen.
            if (v.empty() || v.size() > 18) {
                Fail(ParseError::BadContentLength);
                return;
            }
            std::uint64_t n = 0;
            for (char c : v) {
                if (!ascii::IsDigit(c)) {
                    Fail(ParseError::BadContentLength);
                    return;
                }
                n = n * 10 + (c - '0');
            }
            // Two different lengths leave the end of the body unknown.
            if (haveLength && n != length) {
                Fail(ParseError::BadContentLength);
                return;
            }
            haveLength = true;
            length = n;
        }
    }
    // These statuses never have a body, whatever the headers announce. Waiting for one would hang
    // on a connection that stays open.
    if (FStatus == 204 || FStatus == 304) {
        FState = State::Done;
        return;
    }
    if (chunked) {
        FState = State::ChunkSize;
        // A length beside a coding could be a smuggling attempt; do not reuse such a connection.
        if (haveLength) FConnectionClose = true;
        return;
    }
    if (otherCoding || !haveLength) {
        // Remembered apart from the state, which becomes Done at the close, so that KeepAlive can
        // still refuse the connection.
        FCloseDelimited = true;
        FState = State::UntilClose;
        return;
    }
    if (length > FLimits.maxBody) {
        Fail(ParseError::BodyTooLarge);
        return;
    }
    FRemaining = length;
    // A zero length must finish here: Feed's loop runs only while bytes are left, so an empty Body
    // state would wait for input that need not come.
    FState = length == 0 ? State::Done : State::Body;
}

void ResponseParser::OnChunkSizeLine(const std::string& line) {
    std::size_t i = 0;
    std::uint64_t size = 0;
    while (i < line.size() && HexValue(line[i]) >= 0) {
        // Limits the digits before they are added up; at the default of 8 the largest size is
        // 0xFFFFFFFF, so size cannot wrap. "1A;x" gives 1 * 16 + 10 = 26, and the extension after
        // ';' is ignored.
        if (i >= FLimits.maxChunkSizeDigits) {
            Fail(ParseError::ChunkSizeTooLong);
            return;
        }
        size = size * 16 + HexValue(line[i]);
        ++i;
    }
    if (i == 0) {
        Fail(ParseError::BadChunkSize);
        return;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] != ';') {
        Fail(ParseError::BadChunkSize);
        return;
    }
    if (size == 0) {
        FState = State::Trailers;
        return;
    }
    // Checks the running total, since many small chunks could pass the limit together.
    if (FBody.size() + size > FLimits.maxBody) {
        Fail(ParseError::BodyTooLarge);
        return;
    }
    FRemaining = size;
    FState = State::ChunkData;
}

// The pointer leads into FHeaders, so it must not be kept across another Feed, which may add or
// clear headers.
const std::string* ResponseParser::Header(std::string_view name) const {
    for (const auto& [n, v] : FHeaders)
        if (SameText(n, name)) return &v;
    return nullptr;
}

// One entry per header, never joined, because CookieJar::Set takes the value of a single
// Set-Cookie header.
std::vector<std::string> ResponseParser::SetCookies() const {
    std::vector<std::string> out;
    for (const auto& [n, v] : FHeaders)
        if (SameText(n, "Set-Cookie")) out.push_back(v);
    return out;
}

bool ResponseParser::Success() const {
    return FState == State::Done && FStatus >= 200 && FStatus <= 299 && !HasLocation();
}

bool ResponseParser::KeepAlive() const {
    // A "close" wins even when "keep-alive" is also present.
    if (FState != State::Done || FCloseDelimited || FConnectionClose) return false;
    return FMinor >= 1 || FConnectionKeepAlive;
}

}  // namespace http

#pragma once
// HTTP/1.1 request building and reply parsing without any socket: the client feeds the bytes
// it received and reads the outcome, so every framing rule can be tested with plain strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// The headers that a GET of ours carries, in the order they go out.
struct GetRequest {
    std::string host;
    unsigned port = 80;
    std::string target = "/";   // path and query, already encoded
    std::string contentType;    // sent only when not empty
    std::string accept;
    std::string userAgent;
    std::string cookie;         // sent only when not empty
    unsigned defaultPort = 80;  // the scheme's port, which the Host header leaves out
};

// "GET target HTTP/1.1", Content-Type (if any), Host (":port" only when not defaultPort), Accept,
// User-Agent, Cookie (if any), empty line. No body, no Content-Length, no Connection header.
std::string BuildGetRequest(const GetRequest& request);

enum class ParseError {
    None,
    BadStatusLine,
    LineTooLong,
    HeadersTooLarge,
    BadHeader,
    BadContentLength,
    BadChunkSize,
    ChunkSizeTooLong,
    BadChunkEnd,
    BodyTooLarge,
    UnsupportedStatus,   // 101 and friends: we never asked to switch protocols
    ClosedBeforeReply,   // the connection ended before the first byte of a reply
    Truncated,           // the connection ended inside a reply
};

const char* ParseErrorText(ParseError error);

// Limits that keep a hostile or broken server from making us buffer without end.
struct ParserLimits {
    std::size_t maxLine = 8192;
    std::size_t maxHeaderBytes = 64 * 1024;
    std::size_t maxChunkSizeDigits = 8;
    std::size_t maxBody = 16 * 1024 * 1024;
};

// Parses one reply to a GET. Interim 1xx replies (100 Continue and the like) are skipped.
class ResponseParser {
public:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose, Done, Failed };

    explicit ResponseParser(ParserLimits limits = {});

    // Takes bytes as they arrive; returns how many were used. Once Done, bytes after the reply
    // are left unused (a server that sends more than one reply per request is not to be trusted
    // with the connection).
    std::size_t Feed(const char* data, std::size_t size);
    std::size_t Feed(std::string_view bytes) { return Feed(bytes.data(), bytes.size()); }
    // The peer closed the connection: completes a close-delimited body, otherwise an error.
    void FeedEof();

    State GetState() const { return FState; }
    bool Done() const { return FState == State::Done; }
    bool Failed() const { return FState == State::Failed; }
    ParseError Error() const { return FError; }
    // True once any byte has been fed: a kept connection that dies before that may be retried.
    bool StartedReply() const { return FBytesSeen > 0; }

    int Status() const { return FStatus; }
    const std::string& Reason() const { return FReason; }
    int VersionMinor() const { return FMinor; }
    // Headers of the final reply in arrival order, names as sent.
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return FHeaders; }
    // Value of the first header of that name (case-insensitive), or nullptr.
    const std::string* Header(std::string_view name) const;
    std::vector<std::string> SetCookies() const;
    const std::string& Body() const { return FBody; }

    bool HasLocation() const { return Header("Location") != nullptr; }
    // A status from 200 to 299 and no Location header.
    bool Success() const;
    // The connection may carry the next request: the reply was framed by its own length and
    // neither side asked to close (HTTP/1.0 closes unless it says keep-alive).
    bool KeepAlive() const;

private:
    bool TakeLine(const char*& p, const char* end, std::string& line);
    void Fail(ParseError error);
    void OnStatusLine(const std::string& line);
    void OnHeaderLine(const std::string& line);
    void OnHeadersEnd();
    void OnChunkSizeLine(const std::string& line);

    ParserLimits FLimits;
    State FState = State::StatusLine;
    ParseError FError = ParseError::None;
    std::size_t FBytesSeen = 0;
    std::size_t FHeaderBytes = 0;
    std::string FLine;
    int FStatus = 0;
    int FMinor = 1;
    std::string FReason;
    std::vector<std::pair<std::string, std::string>> FHeaders;
    std::string FBody;
    std::uint64_t FRemaining = 0;
    bool FCloseDelimited = false;
    bool FConnectionClose = false;
    bool FConnectionKeepAlive = false;
};

}  // namespace http

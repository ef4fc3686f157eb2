#pragma once
// HTTP/1.1 GET client over Windows Sockets for the update and echo requests. A call made on the
// anti-freeze's thread handles window messages while it connects and while it waits for the
// reply; see IdAntiFreeze.h.
#include "core/CookieJar.h"
#include "core/HttpMessage.h"
#include "core/Url.h"
#include "core/Exception.h"
#include "platform/net/Transport.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// Every failure of the client: name not resolved, refused or lost connection, time-outs,
// a reply that cannot be read, a status outside 200-299, a redirect. A failure of the sockets
// layer carries its Winsock error code and the system's text for it as the cause.
class EIdException : public Exception {
public:
    using Exception::Exception;
};

class EIdConnectTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdReadTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

// An https connection whose handshake, protocol or certificate failed; nothing was sent.
class EIdTlsError : public EIdException {
public:
    using EIdException::EIdException;
};

// The wait was given up because the program is quitting or the session is ending: no failure of
// the server's, and nothing is to be recorded for it.
class EIdAbandoned : public EIdException {
public:
    EIdAbandoned() : EIdException("Request abandoned.") {}
};

// The server answered, but not with a success: its status, or a Location header.
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(int code, std::string message) : EIdException(std::move(message)), FCode(code) {}
    int ErrorCode() const { return FCode; }

private:
    int FCode;
};

class TIdHTTP {
public:
    TIdHTTP();
    ~TIdHTTP();   // closes any open connection
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    struct TRequest {
        std::string ContentType;   // sent only when not empty
        std::string Accept = "text/html, */*";
        std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    } Request;

    unsigned ConnectTimeout = 120000;   // ms until a connection attempt is given up
    // ms from sending the request until the whole reply must have come; 0 = none. One deadline
    // for the exchange, which no trickle of bytes renews (EIdReadTimeout).
    unsigned ReadTimeout = 60000;

    // The body of a 2xx reply to a GET of target (path and query) at endpoint, byte for byte.
    // Throws EIdException for every other outcome, for a target that no request line can carry,
    // and when the client is already carrying a request (re-entered through the anti-freeze).
    std::string Get(const http::Endpoint& endpoint, std::string_view target);

    bool Busy() const { return FBusy; }
    bool Connected() const { return FSocket.Valid(); }
    void Disconnect();
    int ResponseCode() const { return FResponseCode; }   // status of the last reply, 0 if none
    http::CookieJar& CookieManager() { return FCookies; }

    // Ends every request that waits now, on every client, with EIdAbandoned, at its next look
    // (at once when the call comes from a handler run inside the wait).
    static void AbandonWaiting();
    // While quitting, every request that starts also ends at once with EIdAbandoned.
    static void SetQuitting(bool quitting);
    static bool Quitting();
    // Abandonments so far: a caller that noted the count before a request can tell afterwards
    // whether it was abandoned.
    static unsigned AbandonCount();
    // Connection threads still running; each ends soon after its attempt was given up.
    static int ConnectThreadsRunning();
    // Waits up to ms for them to end; true when none is left.
    static bool WaitForConnectThreads(unsigned ms);

private:
    void Connect(const std::string& host, unsigned port, bool secure);
    void StartTls(const std::string& host, std::chrono::steady_clock::time_point connectStart);
    bool ConnectionLooksAlive() const;
    bool Exchange(const std::string& request, http::ResponseParser& parser);
    // Every wait of an exchange goes through here, whatever carries the bytes: until the socket
    // is ready, handling window messages as the anti-freeze says; throws EIdReadTimeout at the
    // exchange's deadline and EIdAbandoned when the wait is abandoned.
    void WaitSocket(bool forWrite);
    // Like TTransport::Receive, once bytes came (or the connection ended), waiting as WaitSocket.
    int ReceiveWaiting(char* out, int size);
    // One slice of a wait: whether it handles messages, the slice, and how long to wait in it.
    struct WaitStep {
        bool pump = false;
        std::chrono::milliseconds slice{0}, wait{0};
    };
    WaitStep BeginWait();   // throws as CheckGoOn
    // After a slice: messages handled when it ran out, or when bytes came after a full slice.
    void EndWait(const WaitStep& step, bool ready);
    bool SendAll(const std::string& bytes);   // false when the connection failed
    void PumpMessages();
    void CheckAbandoned() const;
    // Throws EIdAbandoned when abandoned, and EIdReadTimeout (disconnected) past the deadline.
    void CheckGoOn();

    TWinsockStartup FWinsock;
    TTransport FSocket;   // plain or TLS
    HANDLE FReceiveEvent = nullptr;   // ends a pending receive (ReceiveWaiting)
    std::string FHost;
    unsigned FPort = 0;
    bool FBusy = false;
    int FResponseCode = 0;
    unsigned FAbandonMark = 0;   // AbandonCount() when the running request started
    bool FHasDeadline = false;
    std::chrono::steady_clock::time_point FDeadline;
    std::chrono::steady_clock::time_point FLastPump;
    http::CookieJar FCookies;
    // Cleared by the destructor, so a wait that handled messages can tell that a handler freed
    // the client under it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

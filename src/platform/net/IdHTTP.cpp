#include "platform/net/IdHTTP.h"

#include "core/Url.h"
#include "platform/SystemError.h"
#include "platform/net/IdAntiFreeze.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned> GAbandonCount{0};
std::atomic<bool> GQuitting{false};
std::atomic<int> GConnectThreads{0};

std::string SocketErrorText(int code) {
    const char* text = "";
    switch (code) {
    case WSAECONNREFUSED: text = "Connection refused."; break;
    case WSAECONNRESET: text = "Connection reset by peer."; break;
    case WSAECONNABORTED: text = "Software caused connection abort."; break;
    case WSAETIMEDOUT: text = "Connection timed out."; break;
    case WSAEHOSTUNREACH: text = "No route to host."; break;
    case WSAENETUNREACH: text = "Network is unreachable."; break;
    case WSAHOST_NOT_FOUND: text = "Host not found."; break;
    default: break;
    }
    std::string out = "Socket Error # " + std::to_string(code);
    if (*text) out += std::string("\n") + text;
    return out;
}

unsigned Elapsed(Clock::time_point since) {
    return static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Shared between the waiting caller and the connect thread. The caller may give up and return
// while the thread still runs, so the thread owns a share and touches nothing else.
struct ConnectJob {
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    bool abandoned = false;
    std::atomic<bool> giveUp{false};
    SOCKET socket = INVALID_SOCKET;
    std::string failure;
    int failureCode = 0;
    std::string host;
    unsigned port = 0;
};

// Waits for a non-blocking connect, in short steps so that a caller who gave up is noticed.
int WaitConnected(SOCKET s, const ConnectJob& job) {
    while (!job.giveUp.load()) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval step{0, 100 * 1000};
        int r = select(0, nullptr, &writable, &failed, &step);
        if (r == SOCKET_ERROR) return WSAGetLastError();
        if (r == 0) continue;
        int error = 0;
        int len = sizeof(error);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
            return WSAGetLastError();
        if (FD_ISSET(s, &failed) && error == 0) error = WSAECONNREFUSED;
        return error;
    }
    return WSAETIMEDOUT;
}

void RunConnectJob(std::shared_ptr<ConnectJob> job) noexcept {
    SOCKET result = INVALID_SOCKET;
    std::string failure;
    int failureCode = 0;
    try {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        int rc = getaddrinfo(job->host.c_str(), std::to_string(job->port).c_str(), &hints, &found);
        if (rc != 0 || !found) {
            failureCode = rc ? rc : WSAHOST_NOT_FOUND;
            failure = SocketErrorText(failureCode);
        } else {
            int lastError = WSAECONNREFUSED;
            for (addrinfo* a = found; a && result == INVALID_SOCKET && !job->giveUp.load(); a = a->ai_next) {
                TSocketHandle s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
                if (!s.Valid()) {
                    lastError = WSAGetLastError();
                    continue;
                }
                u_long nonBlocking = 1;
                ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
                int error = 0;
                if (connect(s.Get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
                    error = WSAGetLastError();
                    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) error = WaitConnected(s.Get(), *job);
                }
                if (error != 0) {
                    lastError = error;
                    continue;
                }
                u_long blocking = 0;
                ioctlsocket(s.Get(), FIONBIO, &blocking);
                BOOL noDelay = TRUE;
                setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
                result = s.Release();
            }
            freeaddrinfo(found);
            if (result == INVALID_SOCKET) {
                failureCode = lastError;
                failure = SocketErrorText(lastError);
            }
        }
    } catch (...) {
        failure = "Out of memory while connecting";
    }
    std::lock_guard<std::mutex> hold(job->lock);
    if (job->abandoned) {
        if (result != INVALID_SOCKET) closesocket(result);
    } else {
        job->socket = result;
        job->failure = std::move(failure);
        job->failureCode = failureCode;
    }
    job->done = true;
    job->doneSignal.notify_all();
    --GConnectThreads;
}

}  // namespace

TIdHTTP::TIdHTTP() = default;

TIdHTTP::~TIdHTTP() {
    *FAlive = false;
    if (FReceiveEvent) WSACloseEvent(FReceiveEvent);
}

void TIdHTTP::Disconnect() {
    FSocket.Close();
    FHost.clear();
    FPort = 0;
}

void TIdHTTP::AbandonWaiting() { ++GAbandonCount; }

void TIdHTTP::SetQuitting(bool quitting) {
    if (quitting) AbandonWaiting();
    GQuitting = quitting;
}

bool TIdHTTP::Quitting() { return GQuitting; }

unsigned TIdHTTP::AbandonCount() { return GAbandonCount; }

int TIdHTTP::ConnectThreadsRunning() { return GConnectThreads; }

bool TIdHTTP::WaitForConnectThreads(unsigned ms) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (GConnectThreads > 0) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TIdHTTP::CheckAbandoned() const {
    if (GQuitting || GAbandonCount != FAbandonMark) throw EIdAbandoned();
}

void TIdHTTP::CheckGoOn() {
    CheckAbandoned();
    if (FHasDeadline && Clock::now() >= FDeadline) {
        Disconnect();
        throw EIdReadTimeout("Read timed out.");
    }
}

void TIdHTTP::PumpMessages() {
    std::shared_ptr<bool> alive = FAlive;
    FLastPump = Clock::now();
    TIdAntiFreeze::DoProcess();
    // A handler may have freed this client; touch no member then.
    if (!*alive) throw EIdException("HTTP client freed during a request");
    CheckAbandoned();
}

void TIdHTTP::Connect(const std::string& host, unsigned port, bool secure) {
    auto job = std::make_shared<ConnectJob>();
    job->host = host;
    job->port = port;
    ++GConnectThreads;
    try {
        std::thread(RunConnectJob, job).detach();
    } catch (const std::exception&) {
        --GConnectThreads;
        throw EIdException("Could not start the connection thread");
    }
    // Whatever way this wait ends without taking the socket, the thread must close it.
    struct Abandon {
        ConnectJob& job;
        bool taken = false;
        ~Abandon() {
            if (taken) return;
            job.giveUp = true;
            std::lock_guard<std::mutex> hold(job.lock);
            job.abandoned = true;
            if (job.socket != INVALID_SOCKET) {
                closesocket(job.socket);
                job.socket = INVALID_SOCKET;
            }
        }
    } abandon{*job};

    Clock::time_point start = Clock::now();
    while (true) {
        CheckAbandoned();
        bool pump = TIdAntiFreeze::AppliesHere();
        unsigned step = pump ? std::min(TIdAntiFreeze::Instance()->IdleTimeOut, 125u) : 125u;
        if (step == 0) step = 1;
        {
            std::unique_lock<std::mutex> hold(job->lock);
            if (job->doneSignal.wait_for(hold, std::chrono::milliseconds(step), [&] { return job->done; })) {
                if (job->socket == INVALID_SOCKET) throw EIdException(job->failure, SystemCause(job->failureCode));
                FSocket.Reset(job->socket);
                job->socket = INVALID_SOCKET;
                abandon.taken = true;
                FHost = host;
                FPort = port;
                if (secure) StartTls(host, start);
                return;
            }
        }
        if (Elapsed(start) >= ConnectTimeout) throw EIdConnectTimeout("Connect timed out.");
        if (pump) PumpMessages();
    }
}

// The handshake belongs to connecting: it shares the connect time-out and handles messages as
// the connect wait does. Every failure closes the connection before anything was sent.
void TIdHTTP::StartTls(const std::string& host, Clock::time_point connectStart) {
    std::shared_ptr<bool> alive = FAlive;
    const SOCKET socket = FSocket.Get();
    auto wait = [&] {
        while (true) {
            CheckAbandoned();
            bool pump = TIdAntiFreeze::AppliesHere();
            unsigned step = pump ? std::max(std::min(TIdAntiFreeze::Instance()->IdleTimeOut, 125u), 1u) : 125u;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket, &readable);
            timeval slice{static_cast<long>(step / 1000), static_cast<long>((step % 1000) * 1000)};
            int r = select(0, &readable, nullptr, nullptr, &slice);
            if (r == SOCKET_ERROR) {
                int error = WSAGetLastError();
                throw EIdTlsError(SocketErrorText(error), SystemCause(error));
            }
            if (r > 0) return;
            if (Elapsed(connectStart) >= ConnectTimeout) throw EIdConnectTimeout("TLS handshake with " + host + " timed out.");
            if (pump) PumpMessages();
            // A handler closed the connection, or opened another one on this client.
            if (!FSocket.Valid() || FSocket.Get() != socket) throw EIdException("Disconnected.");
        }
    };
    try {
        FSocket.StartTls(host, wait);
    } catch (const ETlsError& e) {
        Disconnect();
        throw EIdTlsError(e.Message(), e.Cause());
    } catch (...) {
        if (*alive && FSocket.Get() == socket) Disconnect();
        throw;
    }
}

// Bytes waiting on an idle kept connection (a server's time-out reply, a TLS close) mean it
// cannot carry the next request. One the server closed without a byte is found by the request
// itself, which then goes once more on a new connection (Get); asking for the bytes is one round
// to the system where asking whether the socket is readable is two.
bool TIdHTTP::ConnectionLooksAlive() const {
    if (FSocket.Buffered()) return false;
    u_long waiting = 0;
    return ioctlsocket(FSocket.Get(), FIONREAD, &waiting) == 0 && waiting == 0;
}

TIdHTTP::WaitStep TIdHTTP::BeginWait() {
    CheckGoOn();
    WaitStep step;
    step.pump = TIdAntiFreeze::AppliesHere();
    step.slice = std::chrono::milliseconds(step.pump ? std::max(TIdAntiFreeze::Instance()->IdleTimeOut, 1u) : 250u);
    step.wait = step.slice;
    if (FHasDeadline)
        step.wait = std::min(step.wait, std::max(std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - Clock::now()),
                                                 std::chrono::milliseconds(1)));
    return step;
}

void TIdHTTP::EndWait(const WaitStep& step, bool ready) {
    // Bytes that keep coming must not keep the window from its messages either.
    if (!step.pump || (ready && Clock::now() - FLastPump < step.slice)) return;
    PumpMessages();
    if (!FSocket.Valid()) throw EIdException("Disconnected.");
}

void TIdHTTP::WaitSocket(bool forWrite) {
    while (true) {
        const WaitStep step = BeginWait();
        fd_set set;
        FD_ZERO(&set);
        FD_SET(FSocket.Get(), &set);
        timeval t{static_cast<long>(step.wait.count() / 1000), static_cast<long>((step.wait.count() % 1000) * 1000)};
        // Bytes the TLS transport holds already are not signalled by the socket again.
        int r = forWrite ? select(0, nullptr, &set, nullptr, &t)
                         : FSocket.Buffered() ? 1 : select(0, &set, nullptr, nullptr, &t);
        // A select that fails leaves the error to the send or receive that follows.
        EndWait(step, r != 0);
        if (r != 0) return;
    }
}

// On a plain connection the receive itself is what waits: it is left pending on the socket
// while the thread waits for its end, as a blocking receive waits, where a wait for the socket
// to be readable and then a receive cost the system two rounds per reply. At the end of each
// slice it is taken back before any message is handled, so nothing is pending while a handler
// runs (it may close the connection or free this client), and no byte is lost: a receive taken
// back has read nothing, and one that ended meanwhile gives what it read.
int TIdHTTP::ReceiveWaiting(char* out, int size) {
    if (!FReceiveEvent && !FSocket.Secure()) FReceiveEvent = WSACreateEvent();   // null if it cannot be made
    // Inside TLS the TLS layer reads the socket, once it is readable.
    if (FSocket.Secure() || !FReceiveEvent) {
        WaitSocket(false);
        return FSocket.Receive(out, size);
    }
    const SOCKET socket = FSocket.Get();
    while (true) {
        const WaitStep step = BeginWait();
        WSAOVERLAPPED pending{};
        pending.hEvent = FReceiveEvent;
        WSABUF into{static_cast<ULONG>(size), out};
        DWORD got = 0, flags = 0;
        if (WSARecv(socket, &into, 1, &got, &flags, &pending, nullptr) == 0) {
            EndWait(step, true);
            return static_cast<int>(got);
        }
        if (WSAGetLastError() != WSA_IO_PENDING) return SOCKET_ERROR;
        const bool ended = WaitForSingleObject(FReceiveEvent, static_cast<DWORD>(step.wait.count())) == WAIT_OBJECT_0;
        if (!ended) CancelIo(reinterpret_cast<HANDLE>(socket));
        // Ended or taken back: after this nothing writes into out or pending.
        if (WSAGetOverlappedResult(socket, &pending, &got, TRUE, &flags)) {
            EndWait(step, true);
            return static_cast<int>(got);
        }
        if (ended || WSAGetLastError() != WSA_OPERATION_ABORTED) return SOCKET_ERROR;
        EndWait(step, false);
    }
}

bool TIdHTTP::SendAll(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // The connection is new or its last reply was read whole, so nothing of ours waits in its
    // send buffer, and a small request goes into it at once: asking first whether there is room
    // would only cost another round to the system per request.
    constexpr std::size_t kFitsAtOnce = 4096;
    bool ask = left > kFitsAtOnce;
    while (left > 0) {
        if (ask) {
            WaitSocket(true);
        } else {
            CheckGoOn();
            ask = true;
        }
        int n = FSocket.Send(p, static_cast<int>(std::min<std::size_t>(left, 65536)));
        if (n == SOCKET_ERROR) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Sends the request and reads one reply into parser. False when the connection failed before
// the first byte of a reply, which on a kept connection means the server had closed it.
bool TIdHTTP::Exchange(const std::string& request, http::ResponseParser& parser) {
    // The whole exchange has one deadline from the first send; a second try on a fresh
    // connection gets no new one.
    if (!FHasDeadline && ReadTimeout) {
        FDeadline = Clock::now() + std::chrono::milliseconds(ReadTimeout);
        FHasDeadline = true;
    }
    if (!SendAll(request)) return false;

    char buffer[8192];
    while (!parser.Done() && !parser.Failed()) {
        int n = ReceiveWaiting(buffer, sizeof(buffer));
        if (n == TTransport::kNoData) continue;
        if (n == 0) {
            parser.FeedEof();
            break;
        }
        if (n == SOCKET_ERROR) {
            if (!parser.StartedReply()) return false;
            int error = WSAGetLastError();
            Disconnect();
            throw EIdException(SocketErrorText(error), SystemCause(error));
        }
        std::size_t used = parser.Feed(buffer, static_cast<std::size_t>(n));
        // Bytes beyond the reply: the connection is out of step and is not reused.
        if (used < static_cast<std::size_t>(n)) FSocket.Close();
        if (TIdAntiFreeze::AppliesHere() && !TIdAntiFreeze::Instance()->OnlyWhenIdle && !parser.Done()) {
            PumpMessages();
            if (!FSocket.Valid()) throw EIdException("Disconnected.");
        }
    }
    if (parser.Failed() && parser.Error() == http::ParseError::ClosedBeforeReply) return false;
    return true;
}

std::string TIdHTTP::Get(const http::Endpoint& endpoint, std::string_view target) {
    if (FBusy) throw EIdException("The HTTP client is busy with another request.");
    std::shared_ptr<bool> alive = FAlive;
    struct BusyScope {
        bool& busy;
        std::shared_ptr<bool> alive;
        BusyScope(bool& b, std::shared_ptr<bool> a) : busy(b), alive(std::move(a)) { busy = true; }
        ~BusyScope() {
            if (*alive) busy = false;
        }
    } busy(FBusy, alive);

    FResponseCode = 0;
    FAbandonMark = GAbandonCount;
    FHasDeadline = false;
    FLastPump = Clock::now();
    CheckAbandoned();
    // The target is not quoted: its query may hold a password.
    if (!http::IsRequestTarget(target)) throw EIdException("Invalid address.");

    http::GetRequest request;
    request.host = endpoint.host;
    request.port = endpoint.port;
    request.defaultPort = http::DefaultPort(endpoint.secure);
    request.target = std::string(target);
    request.contentType = Request.ContentType;
    request.accept = Request.Accept;
    request.userAgent = Request.UserAgent;
    request.cookie = FCookies.CookieHeader(endpoint.host);
    const std::string bytes = http::BuildGetRequest(request);

    if (FSocket.Valid() && (FHost != endpoint.host || FPort != endpoint.port || FSocket.Secure() != endpoint.secure ||
                            !ConnectionLooksAlive()))
        Disconnect();

    http::ResponseParser parser;
    for (int attempt = 0;; ++attempt) {
        bool reused = FSocket.Valid();
        if (!reused) Connect(endpoint.host, endpoint.port, endpoint.secure);
        parser = http::ResponseParser();
        try {
            if (Exchange(bytes, parser)) break;
        } catch (...) {
            if (*alive) Disconnect();
            throw;
        }
        Disconnect();
        // Only a kept connection gets a second try: the server may have closed it while idle.
        if (!reused || attempt > 0) throw EIdException("Connection closed gracefully.");
    }

    if (parser.Failed()) {
        Disconnect();
        throw EIdException(std::string("Invalid reply: ") + http::ParseErrorText(parser.Error()) + ".");
    }
    for (const std::string& cookie : parser.SetCookies()) FCookies.Set(endpoint.host, cookie);
    FResponseCode = parser.Status();
    if (!parser.KeepAlive()) Disconnect();

    if (parser.HasLocation())
        throw EIdHTTPProtocolException(parser.Status(), "Redirect not followed: HTTP/1." +
                                                            std::to_string(parser.VersionMinor()) + " " +
                                                            std::to_string(parser.Status()) + " " + parser.Reason());
    if (!parser.Success())
        throw EIdHTTPProtocolException(parser.Status(), "HTTP/1." + std::to_string(parser.VersionMinor()) + " " +
                                                            std::to_string(parser.Status()) + " " + parser.Reason());
    return parser.Body();
}

/*
 * Plays scripted answers to HTTP clients on a loopback port. One thread accepts, and each
 * connection has its own thread, which reads a request, records it and takes the next step from a
 * queue that all connections share. One lock guards the queue, records and counters, and one
 * condition variable wakes both the tests waiting for a count and the threads waiting out a delay.
 * Socket waits last one kPoll at a time so that Stop() is noticed. For failing connects there are
 * a listener with a filled queue and a port where nothing listens.
 */
#include "ScriptedServer.h"

#include "core/Ascii.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <thread>

namespace orbu::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll{20};   // how soon a waiting thread notices Stop()

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Reads back the port that the system chose when bind was given 0; the socket must be bound.
unsigned short LocalPort(SOCKET s) {
    sockaddr_in a{};
    int len = sizeof(a);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) throw std::runtime_error("getsockname failed");
    return ntohs(a.sin_port);
}

// Port 0 takes any free port; a fixed port that is already in use throws "bind failed".
TSocketHandle ListenOnLoopback(int backlog, unsigned short port = 0) {
    TSocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid()) throw std::runtime_error("socket failed");
    sockaddr_in a = Loopback(port);
    if (bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) throw std::runtime_error("bind failed");
    if (listen(s.Get(), backlog) != 0) throw std::runtime_error("listen failed");
    return s;
}

// Readable within the poll step?
bool Readable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // timeval counts microseconds, so 20 ms becomes 20000. A closed connection also counts as
    // readable, and recv then tells the difference; a select error counts as not readable.
    timeval t{0, static_cast<long>(kPoll.count() * 1000)};
    return select(0, &set, nullptr, nullptr, &t) > 0;
}

// Content-Length of a request head, 0 when absent (our clients send none).
std::size_t ContentLength(const std::string& head) {
    // Header names may come in any case, hence the lowering. The leading "\r\n" ties the match to
    // the start of a line, and 17 is the length of the searched text; strtoul skips the blanks
    // after it and stops at the line's end.
    const std::string lower = ascii::ToLower(head);
    std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

const char* Reason(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

// The flag changes under the lock, so a waiter cannot test it, miss the notification and then
// sleep.
void Gate::Open() {
    std::lock_guard<std::mutex> hold(FLock);
    FOpen = true;
    FOpened.notify_all();
}

bool Gate::IsOpen() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FOpen;
}

// Returns true at once if the gate is already open, false when the time runs out first.
bool Gate::WaitOpen(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> hold(FLock);
    return FOpened.wait_for(hold, within, [&] { return FOpen; });
}

Step Step::Reply(std::string bytes) {
    Step s;
    s.reply = std::move(bytes);
    return s;
}

Step Step::NeverAnswer() {
    Step s;
    s.neverAnswer = true;
    return s;
}

// The request is still read and recorded; with no reply bytes to send, the client sees the
// connection end without an answer.
Step Step::CloseWithoutReply() {
    Step s;
    s.closeAfter = true;
    return s;
}

// extraHeaders go in as they stand, so each one must bring its own "\r\n". Content-Length is
// computed here: a body "abc" gives 3.
std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    out += extraHeaders;
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

std::string Page(std::string_view code, std::string_view text) {
    std::string page = "<html><head><title>" + std::string(code) + "</title></head>";
    if (!text.empty()) page += "<body>" + std::string(text) + "</body>";
    return page + "</html>";
}

struct ScriptedServer::Impl {
    // Declared first and so destroyed last, after the sockets below it.
    TWinsockStartup winsock;
    TSocketHandle listener;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<Step> steps;
    std::vector<std::string> requests;
    // Runs parallel to requests: entry i is the connection that carried request i, counted from 0
    // in order of acceptance.
    std::vector<std::size_t> requestConnections;
    std::size_t connections = 0;
    // Counts orderly closes seen by recv and failed sends. A recv error wakes the waiters but is
    // not counted.
    std::size_t clientClosed = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    // Finished threads stay here too, until Stop() joins them.
    std::vector<std::thread> connectionThreads;

    // Waits until Stop() or the deadline; true when stopping.
    bool WaitStopping(Clock::time_point until) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_until(hold, until, [&] { return stopping.load(); });
    }

    void AcceptLoop() noexcept {
        while (!stopping) {
            // Polls before accept, which would otherwise block and keep the thread from seeing
            // stopping.
            if (!Readable(listener.Get())) continue;
            SOCKET s = accept(listener.Get(), nullptr, nullptr);
            if (s == INVALID_SOCKET) continue;
            // Held while the thread starts, so the count and the thread list change together; the
            // new thread waits for the lock before it records anything.
            std::lock_guard<std::mutex> hold(lock);
            std::size_t index = connections++;
            try {
                connectionThreads.emplace_back([this, s, index] { Serve(TSocketHandle(s), index); });
            } catch (...) {
                // No thread started, so no TSocketHandle was made from s and it must be closed
                // here. The connection stays counted.
                closesocket(s);
            }
            changed.notify_all();
        }
    }

    // Sends bytes as the step paces them; false once the client has gone or the server stops.
    bool SendPaced(SOCKET s, std::string_view bytes, const Step& step, std::size_t atOnce = 0) {
        // Without trickleMs the piece is everything. The minimum of 1 matters: a piece of 0 bytes
        // would never shorten bytes and the loop would not end.
        std::size_t piece = step.trickleMs ? std::max<std::size_t>(step.trickleBytes, 1) : bytes.size();
        bool first = true;
        while (!bytes.empty()) {
            // atOnce sizes the first piece only: with 100 at once and trickleBytes 10, a paced
            // reply of 130 bytes goes out as 100, 10, 10, 10.
            std::string_view now = bytes.substr(0, first && atOnce ? atOnce : piece);
            first = false;
            while (!now.empty()) {
                if (stopping) return false;
                fd_set set;
                FD_ZERO(&set);
                FD_SET(s, &set);
                timeval t{0, static_cast<long>(kPoll.count() * 1000)};
                // Waits for room one kPoll at a time, so that stopping is looked at while the
                // client does not read.
                int ready = select(0, nullptr, &set, nullptr, &t);
                if (ready < 0) return false;
                if (ready == 0) continue;
                int n = send(s, now.data(), static_cast<int>(std::min<std::size_t>(now.size(), 65536)), 0);
                if (n <= 0) {
                    // The client has gone while we were still sending.
                    std::lock_guard<std::mutex> hold(lock);
                    // Both callers stop serving on false, so receive does not count the same
                    // connection again.
                    ++clientClosed;
                    changed.notify_all();
                    return false;
                }
                // send may take fewer bytes than offered, so both views advance by what it took.
                now.remove_prefix(static_cast<std::size_t>(n));
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            // No pause after the last piece; the endless loop in ServeConnection makes its own
            // between rounds.
            if (step.trickleMs && !bytes.empty() &&
                WaitStopping(Clock::now() + std::chrono::milliseconds(step.trickleMs)))
                return false;
        }
        return true;
    }

    // Entry point of a connection thread. An exception leaving it would terminate the process, so
    // it is dropped here and ends this connection alone.
    void Serve(TSocketHandle s, std::size_t index) noexcept {
        try {
            ServeConnection(s, index);
        } catch (...) {
        }
    }

    void ServeConnection(TSocketHandle& s, std::size_t index) {
        // Bytes received but not yet served. It outlives a turn of the loop because one recv may
        // bring part of a request, or the start of the next.
        std::string pending;
        char buffer[4096];
        // What the client sent next; at its end (0: it closed, counted) the caller stops serving.
        auto receive = [&]() -> int {
            int n = recv(s.Get(), buffer, sizeof(buffer), 0);
            if (n <= 0) {
                std::lock_guard<std::mutex> hold(lock);
                if (n == 0) ++clientClosed;
                changed.notify_all();
            }
            return n;
        };
        while (!stopping) {
            std::size_t headEnd = pending.find("\r\n\r\n");
            // 0 while the head is incomplete, else head, blank line and body: headEnd 40 with a
            // Content-Length of 5 gives 40 + 4 + 5 = 49.
            std::size_t need = headEnd == std::string::npos ? 0 : headEnd + 4 + ContentLength(pending.substr(0, headEnd + 2));
            if (headEnd == std::string::npos || pending.size() < need) {
                if (!Readable(s.Get())) continue;
                int n = receive();
                if (n <= 0) return;
                pending.append(buffer, n);
                continue;
            }
            std::string request = pending.substr(0, need);
            pending.erase(0, need);
            std::optional<Step> step;
            {
                // Recording and taking the step under one lock pairs them: whichever connection it
                // came on, the n-th request gets the n-th step as long as the script has not run
                // out.
                std::lock_guard<std::mutex> hold(lock);
                requests.push_back(request);
                requestConnections.push_back(index);
                if (!steps.empty()) {
                    step = std::move(steps.front());
                    steps.pop_front();
                }
                changed.notify_all();
            }
            // The script has run out: the request is on record, but the connection ends without an
            // answer.
            if (!step) return;
            if (step->neverAnswer) {
                // Silent, but watching: a client that gives up and closes is counted.
                while (!stopping)
                    if (Readable(s.Get()) && receive() <= 0) return;
                return;
            }
            // The delay comes before the gate, and both before the first byte. Stop() cuts the
            // delay short.
            if (step->delayMs && WaitStopping(Clock::now() + std::chrono::milliseconds(step->delayMs))) return;
            if (step->gate) {
                // Stop() does not notify the gate's own condition variable, so the wait is cut
                // into kPoll slices.
                while (!step->gate->WaitOpen(kPoll))
                    if (stopping) return;
            }
            std::size_t size = step->reply.size();
            // A reply of 100 bytes with cutAfter 30 sends 30. A cutAfter beyond the end sends all
            // of it, and the connection is still closed below.
            if (step->cutAfter && *step->cutAfter < size) size = *step->cutAfter;
            if (!SendPaced(s.Get(), std::string_view(step->reply.data(), size), *step, step->trickleFrom)) return;
            // Leaves only by returning, when the client goes or the server stops, so the closing
            // steps below do not apply to an endless reply.
            while (!step->endless.empty()) {
                if (!SendPaced(s.Get(), step->endless, *step)) return;
                if (step->trickleMs && WaitStopping(Clock::now() + std::chrono::milliseconds(step->trickleMs))) return;
            }
            if (step->resetAfter) {
                // A zero linger turns the close into a reset.
                linger hard{1, 0};
                setsockopt(s.Get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof(hard));
                s.Close();
                return;
            }
            // With neither set, the loop goes on and the same connection can carry another
            // request.
            if (step->cutAfter || step->closeAfter) {
                // An orderly close, so the client reads every byte sent before the end.
                shutdown(s.Get(), SD_SEND);
                return;
            }
        }
    }
};

// The accept thread starts last, once listener, port and steps are in place, so the first request
// already finds its script.
ScriptedServer::ScriptedServer(std::vector<Step> steps, unsigned short port) : FImpl(std::make_unique<Impl>()) {
    FImpl->listener = ListenOnLoopback(16, port);
    FPort = LocalPort(FImpl->listener.Get());
    for (auto& s : steps) FImpl->steps.push_back(std::move(s));
    FImpl->acceptThread = std::thread([this] { FImpl->AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() { Stop(); }

// Sets the flag under the lock, so that no waiter misses the notification, and joins the accept
// thread first, after which no connection thread can be added. A second call finds nothing to join
// and returns.
void ScriptedServer::Stop() {
    if (!FImpl->acceptThread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(FImpl->lock);
        FImpl->stopping = true;
        FImpl->changed.notify_all();
    }
    FImpl->acceptThread.join();
    std::vector<std::thread> threads;
    {
        // The threads are moved out and joined without the lock: they take it themselves, and
        // joining under it could wait for ever.
        std::lock_guard<std::mutex> hold(FImpl->lock);
        threads.swap(FImpl->connectionThreads);
    }
    for (auto& t : threads) t.join();
    FImpl->listener.Close();
}

// May be called while the server runs; a connection that already ended for want of a step is not
// revived.
void ScriptedServer::Add(Step step) {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    FImpl->steps.push_back(std::move(step));
}

void ScriptedServer::Add(std::vector<Step> steps) {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    for (auto& s : steps) FImpl->steps.push_back(std::move(s));
}

std::string ScriptedServer::HostPort() const { return "127.0.0.1:" + std::to_string(FPort); }

http::Endpoint ScriptedServer::Endpoint() const { return {false, "127.0.0.1", FPort}; }

std::vector<std::string> ScriptedServer::Requests() const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return FImpl->requests;
}

// Gives an empty string for an index that has no request yet.
std::string ScriptedServer::Request(std::size_t index) const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return index < FImpl->requests.size() ? FImpl->requests[index] : std::string();
}

std::size_t ScriptedServer::RequestCount() const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return FImpl->requests.size();
}

std::size_t ScriptedServer::ConnectionCount() const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return FImpl->connections;
}

std::vector<std::size_t> ScriptedServer::RequestConnections() const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return FImpl->requestConnections;
}

std::size_t ScriptedServer::ClientClosedCount() const {
    std::lock_guard<std::mutex> hold(FImpl->lock);
    return FImpl->clientClosed;
}

// count is the total since the start, not the number of new requests, so it returns true at once
// when that many are already recorded; false means the time ran out.
bool ScriptedServer::WaitForRequests(std::size_t count, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> hold(FImpl->lock);
    return FImpl->changed.wait_for(hold, within, [&] { return FImpl->requests.size() >= count; });
}

bool ScriptedServer::WaitForConnections(std::size_t count, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> hold(FImpl->lock);
    return FImpl->changed.wait_for(hold, within, [&] { return FImpl->connections >= count; });
}

bool ScriptedServer::WaitForClientClosed(std::size_t count, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> hold(FImpl->lock);
    return FImpl->changed.wait_for(hold, within, [&] { return FImpl->clientClosed >= count; });
}

struct UnansweredListener::Impl {
    TWinsockStartup winsock;
    TSocketHandle listener;
    // Their connections occupy the queue, so they are kept as long as the listener.
    std::vector<TSocketHandle> fillers;
};

UnansweredListener::UnansweredListener() : FImpl(std::make_unique<Impl>()) {
    // The smallest queue; once it holds its few completed connections, the stack drops further
    // connection requests, so a client's attempt stays pending until it gives up.
    FImpl->listener = ListenOnLoopback(1);
    FPort = LocalPort(FImpl->listener.Get());
    sockaddr_in a = Loopback(FPort);
    for (int i = 0; i < 6; ++i) {
        TSocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        u_long nonBlocking = 1;
        // Makes connect return at once with the attempt pending, which is why its result is not
        // looked at.
        ioctlsocket(s.Get(), FIONBIO, &nonBlocking);
        connect(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        FImpl->fillers.push_back(std::move(s));
    }
    // Let the first fillers complete so the queue is full before the test's client arrives.
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        fd_set set;
        FD_ZERO(&set);
        // select overwrites the set with the sockets that are ready, so it is filled again on each
        // turn.
        for (auto& s : FImpl->fillers) FD_SET(s.Get(), &set);
        timeval t{0, 50 * 1000};
        if (select(0, nullptr, &set, nullptr, &t) > 0) {
            int done = 0;
            for (auto& s : FImpl->fillers) done += FD_ISSET(s.Get(), &set) ? 1 : 0;
            // A filler turns writable when its connect completes; two of them are taken as a full
            // queue. After five seconds the constructor goes on without that sign.
            if (done >= 2) break;
        }
    }
}

UnansweredListener::~UnansweredListener() = default;

http::Endpoint UnansweredListener::Endpoint() const { return {false, "127.0.0.1", FPort}; }

// Binds without listening, just to learn a free port number. A connect there is refused as long as
// no other program takes the port in the meantime.
unsigned short RefusingPort() {
    TWinsockStartup winsock;
    TSocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a = Loopback(0);
    if (bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) throw std::runtime_error("bind failed");
    return LocalPort(s.Get());   // closed on return, so nothing listens there
}

}  // namespace orbu::test

/*
 * Runs a small HTTP server on two loopback listeners that share one Impl. The constructor binds
 * both ports and starts AcceptLoop, which gives an accepted client a thread of its own running
 * Serve: read a head, drop the body, choose the answer by port and path, record the request, call
 * the sink, send the reply, wake the waiters. The echo address, the scripted codes, the record and
 * the quit flag are shared between serving threads and public methods under Impl::lock. Waits for
 * clients and data are cut into short select calls, so Stop can set one flag and join the acceptor
 * first, then the connections.
 */
#include "StandIn.h"

#include "core/Ascii.h"
#include "platform/Win.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orbu::standin {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;        // a longer head is refused and the connection closed
constexpr std::size_t kMaxBody = 1024 * 1024;      // bodies are read and dropped, up to this size
constexpr std::size_t kMaxConnections = 64;        // more at once are closed on accept
constexpr unsigned kMaxRequestsPerConnection = 10000;
constexpr int kPollMs = 100;                       // how often blocked threads look at the stop flag

// Sole owner of one socket handle. INVALID_SOCKET means it owns nothing, and a move leaves the
// source in that state, so a handle is closed once however often the object is passed on.
class Socket {
public:
    Socket() = default;
    explicit Socket(SOCKET s) : FSocket(s) {}
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : FSocket(other.FSocket) { other.FSocket = INVALID_SOCKET; }
    Socket& operator=(Socket&& other) noexcept {
        // Without the self check, assigning an object to itself would close its own handle and
        // leave it empty.
        if (this != &other) { Close(); FSocket = other.FSocket; other.FSocket = INVALID_SOCKET; }
        return *this;
    }
    SOCKET Get() const { return FSocket; }
    bool Valid() const { return FSocket != INVALID_SOCKET; }
    void Close() {
        if (FSocket != INVALID_SOCKET) { closesocket(FSocket); FSocket = INVALID_SOCKET; }
    }

private:
    SOCKET FSocket = INVALID_SOCKET;
};

// Pairs WSAStartup with WSACleanup. When the startup fails the constructor throws, so the
// destructor does not run and no cleanup is made for a startup that never took place.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~WinsockSession() { WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

// Opens a listening socket and reports the real port in chosen. A failing step throws, and the
// local Socket then closes the handle on the way out.
Socket Listen(unsigned short port, unsigned short& chosen) {
    Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.Valid()) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);   // loopback only, never any other address
    // Refuse a port that another socket holds rather than share it.
    BOOL exclusive = TRUE;
    setsockopt(s.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    if (bind(s.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
    if (listen(s.Get(), SOMAXCONN) != 0) throw std::runtime_error("listen failed");
    int len = sizeof addr;
    // Port 0 lets the system pick a port at bind, so the number has to be read back from the
    // socket; for a fixed port this gives the same number again.
    if (getsockname(s.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("getsockname failed");
    chosen = ntohs(addr.sin_port);
    return s;
}

// Value of the first header with that name (any letter case); found tells whether there was one.
std::string Header(const std::string& head, const std::string& name, bool* found = nullptr) {
    const std::string want = ascii::ToLower(name);
    // Starts at the end of the request line, so that line is never taken for a header. In each
    // round pos stands on the CRLF before the line to look at.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        // Two CRLFs in a row are the empty line that ends the head; nothing behind it is searched.
        if (end == std::string::npos || end == start) break;
        const std::string line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && ascii::SameText(line.substr(0, colon), want)) {
            if (found) *found = true;
            // Blanks before the value are dropped: "Content-Length: 12" gives "12".
            return std::string(ascii::TrimLeft(std::string_view(line).substr(colon + 1)));
        }
        pos = end;
    }
    if (found) *found = false;
    return {};
}

// Builds a whole response. Content-Length is what lets a client find the end of the body while the
// connection stays open: the body "bye\r\n" is announced as 5 bytes.
std::string Reply(int status, const char* reason, const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sentence for the body of an update answer; the code itself travels in the title. The address
// appears for 1015 alone, and a code without a sentence here is echoed, so "1099" gives "Code
// 1099".
std::string CodeText(const std::string& code, const std::string& ip) {
    if (code == "1015") return "Host now points to " + ip;
    if (code == "1002") return "Incorrect password";
    if (code == "1014") return "Invalid hostname";
    if (code == "1025") return "Account not yet activated";
    return "Code " + code;
}

// send may take fewer bytes than offered, so the loop goes on from where the last call stopped.
// False means the connection failed, perhaps after part of the reply was sent.
bool SendAll(SOCKET s, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
    using ascii::HexValue;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape counts only when two hex digits follow; otherwise the '%' is kept as an
        // ordinary character. "a%2Fb+c" becomes "a/b c" (2 * 16 + 15 = 47, the slash), while "5%"
        // and "%zz" stay as they are.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at '&' and at the first '=' before decoding, so an escaped %26 or %3D stays inside its
// value. "/x?a=1&&b&c=2=3" gives a="1", b="" and c="2=3"; the empty part is skipped. A target
// without '?' gives an empty list.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return out;
    const std::string query = target.substr(q + 1);
    std::size_t start = 0;
    // The last part sets amp to query.size(), so start becomes size + 1 and the loop ends, also
    // for an empty query.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string part = query.substr(start, amp - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            if (eq == std::string::npos) out.emplace_back(PercentDecode(part), "");
            else out.emplace_back(PercentDecode(part.substr(0, eq)), PercentDecode(part.substr(eq + 1)));
        }
        start = amp + 1;
    }
    return out;
}

std::string Request::Param(const std::string& key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return {};
}

// State shared by the acceptor, the connection threads and the callers of StandIn. The two ports
// are written before the acceptor starts and only read afterwards, so they need no lock.
struct StandIn::Impl {
    // Must stay the first member: members are destroyed in reverse order, so the listeners below
    // are closed before WSACleanup runs, also when the constructor of StandIn fails halfway.
    WinsockSession winsock;
    Options options;
    unsigned short updatePort = 0;
    unsigned short echoPort = 0;
    Socket updateListener;
    Socket echoListener;

    // Guards options.echoIp, options.codes, requests, sink, lastActivity and quit. It is mutable,
    // like changed, so that the const readers can lock and wait.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    // Only ever appended to, so counts are totals since the start and grow with each request
    // served.
    std::vector<Request> requests;
    std::function<void(const Request&)> sink;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    bool quit = false;

    // Read without the lock by every loop that serves or waits on a socket; once set it is not
    // cleared.
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    // One client's thread. done is set as the thread's last step, which tells Reap that a join
    // will not hold up the acceptor for long.
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // A list, because each thread keeps a reference to its own element: adding or erasing others
    // must not move it.
    std::list<Connection> connections;   // touched by the acceptor and by Stop after it is joined
    bool stopped = false;

    void Touch() {
        std::lock_guard<std::mutex> g(lock);
        lastActivity = std::chrono::steady_clock::now();
    }

    // Joins and removes finished connections. It runs after every select in AcceptLoop, so an
    // ended client gives its place back within about kPollMs even when nobody connects.
    void Reap() {
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->done) { it->thread.join(); it = connections.erase(it); }
            else ++it;
        }
    }

    void AcceptLoop() noexcept {
        try {
            while (!stopping) {
                // select overwrites the set with the sockets that are ready, so it has to be
                // filled again in each round.
                fd_set set;
                FD_ZERO(&set);
                FD_SET(updateListener.Get(), &set);
                FD_SET(echoListener.Get(), &set);
                timeval tv{0, kPollMs * 1000};
                const int n = select(0, &set, nullptr, nullptr, &tv);
                Reap();
                if (n <= 0) continue;
                // The port travels with the listener, since Serve decides by port which paths
                // exist.
                for (const auto& [listener, port] :
                     {std::pair{updateListener.Get(), updatePort}, std::pair{echoListener.Get(), echoPort}}) {
                    if (!FD_ISSET(listener, &set)) continue;
                    Socket client(accept(listener, nullptr, nullptr));
                    if (!client.Valid()) continue;
                    // Counts as activity even if the client is then turned away by the limit, so
                    // attempts to connect also hold off an idle time-out.
                    Touch();
                    if (connections.size() >= kMaxConnections) continue;   // closed by its destructor
                    Connection& c = connections.emplace_back();
                    // The lambda is not mutable, so a Socket captured by value would be const in
                    // it; the shared_ptr hands Serve a Socket it can take by plain reference. The
                    // socket closes when the thread lets go of the lambda.
                    c.thread = std::thread([this, &c, s = std::make_shared<Socket>(std::move(client)), p = port] {
                        Serve(*s, p);
                        c.done = true;
                    });
                }
            }
        } catch (...) {
            // Nothing may leave the thread; the listeners just stop accepting.
        }
    }

    // Waits for readable data; false on stop, error, the peer's close, or (waiting for a new
    // request, nothing of it received yet) the keep-alive limit.
    bool Receive(const Socket& s, std::string& buffer, bool betweenRequests = false) {
        const auto since = std::chrono::steady_clock::now();
        while (!stopping) {
            // Checked once per poll, so a limit of 250 ms takes effect at about 300 ms. It also
            // covers a fresh connection that sends nothing; once a byte of a head is in the buffer
            // the limit no longer applies.
            if (betweenRequests && buffer.empty() && options.keepAliveIdleMs > 0 &&
                std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(options.keepAliveIdleMs))
                return false;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s.Get(), &set);
            timeval tv{0, kPollMs * 1000};
            const int n = select(0, &set, nullptr, nullptr, &tv);
            if (n < 0) return false;
            if (n == 0) continue;
            char chunk[4096];
            const int got = recv(s.Get(), chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    }

    // Handles the requests of one connection in turn. buffer outlives each round because a read
    // may bring the start of the next request along with the current one. Being noexcept with a
    // catch-all, it returns to the thread's lambda in every case, so done gets set.
    void Serve(Socket& s, unsigned short port) noexcept {
        try {
            std::string buffer;
            for (unsigned served = 0; served < kMaxRequestsPerConnection && !stopping; ++served) {
                std::size_t end;
                while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                    if (buffer.size() > kMaxHead || !Receive(s, buffer, true)) return;
                }
                // The check inside the loop is made before a read, so the read that completes the
                // head may go past the limit. A buffer of exactly 65536 bytes still receives up to
                // 4096 more; this catches such a head.
                if (end + 4 > kMaxHead) return;
                Request r;
                r.received = std::chrono::steady_clock::now();
                r.head = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);

                // Drop a body the request may carry, so the next request on the connection starts clean.
                bool hasLength = false;
                const std::string length = Header(r.head, "Content-Length", &hasLength);
                if (hasLength) {
                    std::size_t want = 0;
                    try { want = std::stoul(length); } catch (...) { return; }
                    if (want > kMaxBody) return;
                    // Part of the body may have come with the head. Just want bytes are removed:
                    // with want 10 and 14 bytes buffered, the last 4 stay as the start of the next
                    // request.
                    while (buffer.size() < want)
                        if (!Receive(s, buffer)) return;
                    buffer.erase(0, want);
                }

                // Split at the first and last space: "GET /a?b=1 HTTP/1.1" gives method GET,
                // target "/a?b=1" and version HTTP/1.1. With a single space both positions are
                // equal, the target stays empty and the request ends in a 404 or 405.
                const std::string line = r.head.substr(0, r.head.find("\r\n"));
                const std::size_t sp1 = line.find(' ');
                const std::size_t sp2 = line.rfind(' ');
                const std::string method = sp1 == std::string::npos ? line : line.substr(0, sp1);
                const std::string version = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
                if (sp1 != std::string::npos && sp2 > sp1) r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                r.query = ParseQuery(r.target);
                r.port = port;
                const std::string path = r.target.substr(0, r.target.find('?'));

                std::string reply;
                {
                    // Choosing the answer, applying a control command and recording the request
                    // are one step under the lock, so a caller never sees a changed setting
                    // without the request that changed it.
                    std::lock_guard<std::mutex> g(lock);
                    if (method != "GET") {
                        r.endpoint = Endpoint::Unknown;
                        reply = Reply(405, "Method Not Allowed", "text/plain", "GET only\r\n");
                    } else if (port == updatePort && path == "/cgi-bin/cgi_updateip.exe") {
                        r.endpoint = Endpoint::Update;
                        // hostname "home" and domainname "example.org" look up "home.example.org",
                        // with letter case significant. Account name and password play no part: a
                        // refusal such as 1002 has to be scripted.
                        const std::string key = r.Param("hostname") + "." + r.Param("domainname");
                        const auto it = options.codes.find(key);
                        const std::string code = it == options.codes.end() ? options.defaultCode : it->second;
                        reply = Reply(200, "OK", "text/html",
                                      "<html><head><title>" + code + "</title></head><body>" +
                                          CodeText(code, r.Param("ipaddress")) + "</body></html>");
                    } else if (port == echoPort && path == "/api/getip.cfm") {
                        r.endpoint = Endpoint::Echo;
                        reply = Reply(200, "OK", "text/plain", options.echoIp);
                    } else if (port == echoPort && path == "/control/echo") {
                        r.endpoint = Endpoint::Control;
                        options.echoIp = r.Param("ip");
                        reply = Reply(200, "OK", "text/plain", "echo " + options.echoIp + "\r\n");
                    } else if (port == echoPort && path == "/control/code") {
                        r.endpoint = Endpoint::Control;
                        options.codes[r.Param("host")] = r.Param("code");
                        reply = Reply(200, "OK", "text/plain", "code " + r.Param("host") + "=" + r.Param("code") + "\r\n");
                    } else if (port == echoPort && path == "/control/quit") {
                        r.endpoint = Endpoint::Control;
                        // Only sets the flag; the owner has to see it through QuitRequested or
                        // WaitForQuit and call Stop itself.
                        quit = true;
                        reply = Reply(200, "OK", "text/plain", "bye\r\n");
                    } else {
                        r.endpoint = Endpoint::Unknown;
                        reply = Reply(404, "Not Found", "text/plain", "not found\r\n");
                    }
                    requests.push_back(r);
                    lastActivity = std::chrono::steady_clock::now();
                }
                {
                    std::function<void(const Request&)> out;
                    {
                        std::lock_guard<std::mutex> g(lock);
                        // Copied under the lock but called without it, so a sink may call back
                        // into Count or Requests without locking the same mutex twice. Sinks of
                        // different connections can run at the same time and must guard what they
                        // share.
                        out = sink;
                    }
                    if (out) out(r);
                }
                // The request is on record before the reply goes out; whoever waits for it is
                // woken after, so that waking a waiter does not delay the reply.
                const bool sent = SendAll(s.Get(), reply);
                changed.notify_all();
                if (!sent) return;
                // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 ends it unless
                // "keep-alive" was asked for.
                const std::string connection = ascii::ToLower(Header(r.head, "Connection"));
                if (connection == "close") return;
                if (version == "HTTP/1.0" && connection != "keep-alive") return;
            }
        } catch (...) {
            // The connection just ends.
        }
    }
};

// Both ports are bound before the acceptor starts, so clients may connect as soon as this returns.
// If the second Listen throws, the first listener is closed along with FImpl and no thread has
// been started yet.
StandIn::StandIn(Options options) : FImpl(std::make_unique<Impl>()) {
    FImpl->options = std::move(options);
    FImpl->updateListener = Listen(FImpl->options.updatePort, FImpl->updatePort);
    FImpl->echoListener = Listen(FImpl->options.echoPort, FImpl->echoPort);
    FImpl->acceptor = std::thread([impl = FImpl.get()] { impl->AcceptLoop(); });
}

StandIn::~StandIn() { Stop(); }

// Must not be called from the sink, which runs on one of the threads joined here, nor from two
// threads at once, as stopped is a plain flag.
void StandIn::Stop() {
    if (FImpl->stopped) return;
    FImpl->stopped = true;
    FImpl->stopping = true;
    // The acceptor goes first: after that no other thread touches the connections list or the
    // listeners. Joining lets a reply being sent finish, including the one to /control/quit.
    if (FImpl->acceptor.joinable()) FImpl->acceptor.join();
    for (auto& c : FImpl->connections) c.thread.join();
    FImpl->connections.clear();
    FImpl->updateListener.Close();
    FImpl->echoListener.Close();
}

unsigned short StandIn::UpdatePort() const { return FImpl->updatePort; }
unsigned short StandIn::EchoPort() const { return FImpl->echoPort; }
std::string StandIn::UpdateHost() const { return "127.0.0.1:" + std::to_string(FImpl->updatePort); }
std::string StandIn::EchoHost() const { return "127.0.0.1:" + std::to_string(FImpl->echoPort); }

void StandIn::SetEchoIp(const std::string& ip) {
    std::lock_guard<std::mutex> g(FImpl->lock);
    FImpl->options.echoIp = ip;
}

std::string StandIn::EchoIp() const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    return FImpl->options.echoIp;
}

// Takes effect from the next update request on; hostKey must be spelled as Serve builds it,
// hostname, a dot, then domainname.
void StandIn::SetCode(const std::string& hostKey, const std::string& code) {
    std::lock_guard<std::mutex> g(FImpl->lock);
    FImpl->options.codes[hostKey] = code;
}

void StandIn::OnRequest(std::function<void(const Request&)> sink) {
    std::lock_guard<std::mutex> g(FImpl->lock);
    FImpl->sink = std::move(sink);
}

// Returns a copy, a snapshot that later requests do not change.
std::vector<Request> StandIn::Requests() const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    return FImpl->requests;
}

std::vector<Request> StandIn::Requests(Endpoint endpoint) const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    std::vector<Request> out;
    for (const auto& r : FImpl->requests)
        if (r.endpoint == endpoint) out.push_back(r);
    return out;
}

std::size_t StandIn::Count(Endpoint endpoint) const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    return static_cast<std::size_t>(std::count_if(FImpl->requests.begin(), FImpl->requests.end(),
                                                  [&](const Request& r) { return r.endpoint == endpoint; }));
}

// Counts over the whole record, so requests from before the call are included and a count already
// reached returns at once. To wait for one more, pass the present Count plus one.
bool StandIn::WaitForCount(Endpoint endpoint, std::size_t count, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> g(FImpl->lock);
    return FImpl->changed.wait_for(g, within, [&] {
        return static_cast<std::size_t>(std::count_if(FImpl->requests.begin(), FImpl->requests.end(),
                                                      [&](const Request& r) { return r.endpoint == endpoint; })) >= count;
    });
}

std::chrono::steady_clock::time_point StandIn::LastActivity() const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    return FImpl->lastActivity;
}

bool StandIn::QuitRequested() const {
    std::lock_guard<std::mutex> g(FImpl->lock);
    return FImpl->quit;
}

// quit is never cleared, so once it was asked for each later call returns true without waiting.
bool StandIn::WaitForQuit(std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> g(FImpl->lock);
    return FImpl->changed.wait_for(g, within, [&] { return FImpl->quit; });
}

}  // namespace orbu::standin

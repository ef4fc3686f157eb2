#pragma once
// The connection under the HTTP client: one socket, carrying the bytes either plain or inside
// TLS. The client reads and writes through it alike and waits on its socket, so time-outs,
// the anti-freeze, keep-alive and the parser's limits work the same over both.
#include "platform/net/Socket.h"
#include "platform/net/TlsChannel.h"

#include <functional>
#include <memory>
#include <string>

class TTransport {
public:
    // Receive: bytes came, but nothing to hand out yet (part of a TLS record).
    static constexpr int kNoData = TTlsChannel::kNoData;

    TTransport() = default;
    ~TTransport() { Close(); }
    TTransport(const TTransport&) = delete;
    TTransport& operator=(const TTransport&) = delete;

    bool Valid() const { return FSocket.Valid(); }
    SOCKET Get() const { return FSocket.Get(); }   // to wait on with select()
    bool Secure() const { return FTls != nullptr; }

    // Closes what it held (telling a TLS peer so) and takes s as a plain connection.
    void Reset(SOCKET s = INVALID_SOCKET);
    void Close() { Reset(); }

    // Turns the plain connection into TLS with host, its certificate checked (TTlsChannel).
    // On any failure the connection is left plain and the caller closes it; a handshake still
    // running is never installed, so a handler that closes the connection from inside wait
    // leaves nothing half-made behind.
    void StartTls(const std::string& host, const std::function<void()>& wait);

    // Like send(): bytes taken, or SOCKET_ERROR.
    int Send(const char* data, int size);
    // Like recv(): bytes (> 0), 0 at the end, SOCKET_ERROR, or kNoData.
    int Receive(char* out, int size);
    // Bytes are waiting that select() on the socket will not report.
    bool Buffered() const { return FTls && FTls->Buffered(); }

private:
    TSocketHandle FSocket;
    std::unique_ptr<TTlsChannel> FTls;
};

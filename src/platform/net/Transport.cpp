/*
 * Carries bytes over one socket, either directly or through a TLS channel once StartTls has
 * installed one.
 */
#include "platform/net/Transport.h"

void TTransport::Reset(SOCKET s) {
    if (FTls) {
        // The channel only borrows the socket, so its goodbye must go out before the handle is
        // replaced.
        FTls->Shutdown();
        FTls.reset();
    }
    FSocket.Reset(s);
}

void TTransport::StartTls(const std::string& host, const std::function<void()>& wait) {
    auto channel = std::make_unique<TTlsChannel>(FSocket.Get());
    channel->Handshake(host, wait);
    FTls = std::move(channel);
}

int TTransport::Send(const char* data, int size) {
    if (!FTls) return send(FSocket.Get(), data, size, 0);
    return FTls->Send(data, static_cast<std::size_t>(size)) ? size : SOCKET_ERROR;
}

int TTransport::Receive(char* out, int size) {
    if (!FTls) return recv(FSocket.Get(), out, size, 0);
    return FTls->Receive(out, size);
}

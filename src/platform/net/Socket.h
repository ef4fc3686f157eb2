#pragma once
// Owning wrappers for Windows Sockets: one socket handle, and one start-up of the sockets layer.
#include "platform/Win.h"

#include <utility>

class TSocketHandle {
public:
    TSocketHandle() = default;
    explicit TSocketHandle(SOCKET s) : FSocket(s) {}
    ~TSocketHandle() { Close(); }
    TSocketHandle(const TSocketHandle&) = delete;
    TSocketHandle& operator=(const TSocketHandle&) = delete;
    TSocketHandle(TSocketHandle&& other) noexcept : FSocket(other.Release()) {}
    TSocketHandle& operator=(TSocketHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    SOCKET Get() const { return FSocket; }
    bool Valid() const { return FSocket != INVALID_SOCKET; }
    SOCKET Release() { return std::exchange(FSocket, INVALID_SOCKET); }
    void Reset(SOCKET s = INVALID_SOCKET) {
        if (FSocket != INVALID_SOCKET) closesocket(FSocket);
        FSocket = s;
    }
    void Close() { Reset(); }

private:
    SOCKET FSocket = INVALID_SOCKET;
};

// The one way the sockets layer is started, its result checked: each user of sockets starts it
// for itself, so no object depends on another's start-up, and only a start that succeeded is
// ended.
class TWinsockStartup {
public:
    explicit TWinsockStartup(WORD version = MAKEWORD(2, 2)) {
        WSADATA data;   // nothing reads it
        FStarted = WSAStartup(version, &data) == 0;
    }
    ~TWinsockStartup() {
        if (FStarted) WSACleanup();
    }
    TWinsockStartup(const TWinsockStartup&) = delete;
    TWinsockStartup& operator=(const TWinsockStartup&) = delete;
    bool Started() const { return FStarted; }

private:
    bool FStarted = false;
};

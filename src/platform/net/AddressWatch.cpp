#include "platform/net/AddressWatch.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::atomic<HWND> gWindow{nullptr};
std::atomic<UINT> gMessage{0};
std::once_flag gStarted;

// The blocking form of the address-list query on a socket of its own returns at each change
// of the IPv4 addresses. Windows Sockets is loaded with the program already; no other library
// is loaded for it, so the thread takes no loader lock from the window's thread while it starts.
// Its own WSAStartup keeps the sockets layer up for it whatever the program's shutdown does.
// Any failure ends the watch.
void WatchLoop() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET watch = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (watch == INVALID_SOCKET) return;
    DWORD returned = 0;
    while (WSAIoctl(watch, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &returned, nullptr, nullptr) == 0)
        TAddressWatch::Changed();
    closesocket(watch);
}

// Never joined: it waits in the query until the process ends.
void StartThread() { std::thread(WatchLoop).detach(); }

}  // namespace

void TAddressWatch::Start(HWND window, UINT message) {
    gMessage = message;
    gWindow = window;
    std::call_once(gStarted, StartThread);
}

void TAddressWatch::Stop(HWND window) {
    HWND expected = window;
    gWindow.compare_exchange_strong(expected, nullptr);
}

void TAddressWatch::Changed() {
    HWND window = gWindow;
    if (window) PostMessageW(window, gMessage, 0, 0);
}

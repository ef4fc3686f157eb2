#include "platform/net/AddressWatch.h"

#include "platform/SystemLibrary.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using NotifyAddrChange_t = DWORD(WINAPI*)(PHANDLE, LPOVERLAPPED);

TSystemLibrary gIphlpapi(L"iphlpapi.dll");

std::atomic<HWND> gWindow{nullptr};
std::atomic<UINT> gMessage{0};
std::once_flag gStarted;

// The library is loaded here, in the watch's own thread, so the window's thread pays only for
// starting it. Without a handle and an overlapped structure the call returns only at a change.
// Any other answer (an error, or "pending" from a stand-in that never completes) ends the watch,
// as does a Windows without the library or the function.
void WatchLoop() {
    const auto notify = gIphlpapi.Function<NotifyAddrChange_t>("NotifyAddrChange");
    if (!notify) return;
    while (notify(nullptr, nullptr) == NO_ERROR) TAddressWatch::Changed();
}

// Never joined: it may wait in the call until the process ends.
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

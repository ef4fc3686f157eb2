#include "platform/net/AddressWatch.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using NotifyAddrChange_t = DWORD(WINAPI*)(PHANDLE, LPOVERLAPPED);

std::atomic<HWND> gWindow{nullptr};
std::atomic<UINT> gMessage{0};
std::once_flag gStarted;

// Without a handle and an overlapped structure the call returns only at a change. Any other
// answer (an error, or "pending" from a stand-in that never completes) ends the watch.
void WatchLoop(NotifyAddrChange_t notify) {
    while (notify(nullptr, nullptr) == NO_ERROR) TAddressWatch::Changed();
}

void StartThread() {
    HMODULE iphlpapi = LoadLibraryW(L"iphlpapi.dll");
    if (!iphlpapi) return;
    auto notify = reinterpret_cast<NotifyAddrChange_t>(
        reinterpret_cast<void*>(GetProcAddress(iphlpapi, "NotifyAddrChange")));
    if (!notify) return;
    // Never joined: it may wait in the call until the process ends.
    std::thread(WatchLoop, notify).detach();
}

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

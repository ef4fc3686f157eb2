/*
 * Creation hands the object's pointer to the window, and the static procedure reads it back on
 * every message to find the handler to call. The window is never shown, and its messages arrive
 * only while the thread that built it dispatches them.
 */
#pragma once
// A plain window whose messages go to a test's handler, to see what the anti-freeze delivers.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

class TestWindow {
public:
    std::function<void(UINT, WPARAM)> OnMessage;

    TestWindow() {
        static const char* kClass = "OrbuNetTestWindow";
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &TestWindow::Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = kClass;
            if (!RegisterClassA(&wc)) throw std::runtime_error("RegisterClass failed");
            // Set only after success, so a failed registration is tried again by the next window.
            registered = true;
        }
        FWnd = CreateWindowExA(0, kClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), this);
        if (!FWnd) throw std::runtime_error("CreateWindowEx failed (is there a display?)");
    }
    ~TestWindow() {
        KillTimer(FWnd, 1);
        DestroyWindow(FWnd);
    }
    // The window keeps this object's address, so a copy would share the handle and destroy it
    // twice.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Handle() const { return FWnd; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        // Messages sent before this one find a null pointer and get default handling.
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // WM_APP is 0x8000, so WM_PAINT (0x000F) goes to the default procedure, as does everything
        // while OnMessage is empty.
        if (self && self->OnMessage && (msg == WM_TIMER || msg >= WM_APP)) {
            // Nothing may escape a window procedure; a failing handler is a failing test.
            try {
                self->OnMessage(msg, wp);
            } catch (...) {
                ADD_FAILURE() << "exception in a test window handler";
            }
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    HWND FWnd = nullptr;
};

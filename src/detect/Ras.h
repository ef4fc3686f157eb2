#pragma once
// The Remote Access Service records and functions that address detection calls, in their
// 32-bit ANSI forms. Declared here in a namespace of our own, since rasapi32.dll is loaded at
// run time and the SDK's ras.h would bring a different, larger RASCONN.
#include "platform/Win.h"

namespace ras {

using HRASCONN = HANDLE;

constexpr int RASP_PppIp = 0x8021;
constexpr DWORD kMaxEntryName = 256;
constexpr DWORD kMaxDeviceType = 16;
constexpr DWORD kMaxDeviceName = 128;
constexpr DWORD kMaxIpAddress = 15;

// The form that ends with the device name (no phone book or sub-entry fields).
struct RASCONN {
    DWORD dwSize;
    HRASCONN hrasconn;
    CHAR szEntryName[kMaxEntryName + 1];
    CHAR szDeviceType[kMaxDeviceType + 1];
    CHAR szDeviceName[kMaxDeviceName + 1];
};

struct RASPPPIP {
    DWORD dwSize;
    DWORD dwError;
    CHAR szIpAddress[kMaxIpAddress + 1];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RASCONN) == 412, "RASCONN must have its 412-byte 32-bit ANSI layout");
static_assert(sizeof(RASPPPIP) == 24, "RASPPPIP must have its 24-byte ANSI layout");
#endif

using RasEnumConnectionsA_t = DWORD(WINAPI*)(RASCONN* lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);
using RasGetProjectionInfoA_t = DWORD(WINAPI*)(HRASCONN hrasconn, int rasprojection, LPVOID lpprojection, LPDWORD lpcb);

}  // namespace ras

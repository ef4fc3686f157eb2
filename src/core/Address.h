#pragma once
// Checks on address texts that come from outside (the echo endpoint, the RAS records) before
// they become the current address.
#include <string>
#include <string_view>

inline constexpr const char* kLoopbackPlaceholder = "127.0.0.1";

// Four decimal numbers 0-255 joined by full stops, no blanks, no leading zeros (which some
// readers take for octal).
bool IsDottedIPv4(std::string_view text);

// The echo body as an address: surrounding blanks, tabs, CR and LF trimmed; an empty body stays
// empty; anything that is then not a dotted IPv4 address gives the loopback placeholder.
std::string EchoBodyToAddress(const std::string& body);

// The RAS projection's address: at most 16 characters up to the first zero; a projection error
// (dwError != 0) or a text that is no address gives the loopback placeholder.
std::string RasAddressText(const char* field16, unsigned long dwError);

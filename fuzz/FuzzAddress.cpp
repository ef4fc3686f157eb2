// The echo-address check against a plain reference of dotted IPv4, and the two ways an outside
// text becomes the current address: an address, the placeholder, or (echo only) empty.
#include "FuzzCheck.h"
#include "core/Address.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Four numbers 0-255 without leading zeros, joined by exactly three full stops, nothing else;
// written as a split, unlike the scanner under test.
bool ReferenceDotted(std::string_view s) {
    int parts = 0;
    while (true) {
        std::size_t dot = s.find('.');
        std::string_view part = s.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        if (std::stoi(std::string(part)) > 255) return false;
        if (++parts > 4) return false;
        if (dot == std::string_view::npos) return parts == 4;
        s.remove_prefix(dot + 1);
    }
}

std::string TrimEcho(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    FUZZ_CHECK(IsDottedIPv4(text) == ReferenceDotted(text));

    const std::string echo = EchoBodyToAddress(text);
    const std::string trimmed = TrimEcho(text);
    if (trimmed.empty())
        FUZZ_CHECK(echo.empty());
    else if (ReferenceDotted(trimmed))
        FUZZ_CHECK(echo == trimmed);
    else
        FUZZ_CHECK(echo == kLoopbackPlaceholder);

    // The RAS field is exactly 16 bytes on the heap, so a read past it is caught.
    auto field = std::make_unique<char[]>(16);
    std::memset(field.get(), 0, 16);
    std::memcpy(field.get(), data, size < 16 ? size : 16);
    const unsigned long dwError = size > 16 ? data[16] % 2 : 0;
    const std::string ras = RasAddressText(field.get(), dwError);
    const std::string upToZero(field.get(), strnlen(field.get(), 16));
    if (dwError == 0 && ReferenceDotted(upToZero))
        FUZZ_CHECK(ras == upToZero);
    else
        FUZZ_CHECK(ras == kLoopbackPlaceholder);
    return 0;
}

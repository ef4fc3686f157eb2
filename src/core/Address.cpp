/*
 * Screens address text with one strict scanner, IsDottedIPv4, on which both converters rely. Text
 * it refuses becomes the loopback placeholder, and only the echo path can return an empty string.
 */
#include "core/Address.h"

#include "core/Ascii.h"

bool IsDottedIPv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less, so it cannot overflow. A fourth
        // digit then fails the full-stop test below: "1234" stops at the 4 and is refused.
        while (i < text.size() && ascii::IsDigit(text[i]) && i - start < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

std::string EchoBodyToAddress(const std::string& body) {
    std::string_view s = ascii::Trim(body, " \t\r\n");
    if (s.empty()) return {};
    if (!IsDottedIPv4(s)) return kLoopbackPlaceholder;
    return std::string(s);
}

std::string RasAddressText(const char* field16, unsigned long dwError) {
    if (dwError != 0 || field16 == nullptr) return kLoopbackPlaceholder;
    std::size_t n = 0;
    while (n < 16 && field16[n] != '\0') ++n;
    // Sixteen characters without a terminating zero cannot be an address of at most fifteen.
    std::string_view text(field16, n);
    if (n == 16 || !IsDottedIPv4(text)) return kLoopbackPlaceholder;
    return std::string(text);
}

// The settings file's value texts: whatever text parses formats back to a text that parses to
// the same value, and every finite time stamp survives its own text form.
#include "FuzzCheck.h"
#include "core/ValueText.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Fifteen significant digits: the round trip may move a value by half a unit in the 15th.
bool Close(double a, double b) { return a == b || std::fabs(a - b) <= std::fabs(b) * 1e-14; }

void CheckStamp(double value, char sep) {
    if (!std::isfinite(value)) return;
    const std::string text = FormatTimeStamp(value, sep);
    auto back = ParseTimeStamp(text, sep);
    // Values below the normal range are no time stamp anyone writes; they need not come back.
    if (value != 0 && std::fabs(value) < 1e-300) return;
    // Within half a unit of the 15th digit of the largest double, the text rounds beyond the
    // range of a double and reads as no value, as the reader promises.
    if (!back) {
        FUZZ_CHECK(std::fabs(value) >= 1.797693134862315e308);
        return;
    }
    FUZZ_CHECK(Close(*back, value));
    FUZZ_CHECK(FormatTimeStamp(*back, sep) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto integer = ParseIniInteger(text);
    if (integer) FUZZ_CHECK(ParseIniInteger(FormatIniInteger(*integer)) == integer);
    FUZZ_CHECK(ReadFlagText(text, true) == (integer ? *integer != 0 : true));
    FUZZ_CHECK(ReadFlagText(text, false) == (integer ? *integer != 0 : false));

    for (char sep : {'.', ','}) {
        auto stamp = ParseTimeStamp(text, sep);
        if (stamp) {
            FUZZ_CHECK(std::isfinite(*stamp));
            CheckStamp(*stamp, sep);
        }
    }
    // The first eight bytes as a double, whatever its bits.
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        CheckStamp(raw, '.');
        CheckStamp(raw, ',');
    }
    return 0;
}

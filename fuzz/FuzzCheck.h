#pragma once
// What the fuzz targets share: a check that aborts (so libFuzzer keeps the input) and a reader
// that takes the control bytes off the front of an input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : FRest(reinterpret_cast<const char*>(data), size) {}
    // The next byte, or 0 when none is left.
    std::uint8_t Byte() {
        if (FRest.empty()) return 0;
        std::uint8_t b = static_cast<std::uint8_t>(FRest.front());
        FRest.remove_prefix(1);
        return b;
    }
    std::string_view Rest() const { return FRest; }

private:
    std::string_view FRest;
};

/*
 * Converts integers, flags and time stamps to and from their text in the settings. Readers return
 * nullopt, or the given default for a flag, unless the whole text after any leading blanks
 * converts. ParseIniInteger picks the base by prefix, and ReadFlagText builds on it. Time stamps
 * need the same decimalSep for writing and reading, because the text holds no hint of which one
 * was used.
 */
#include "core/ValueText.h"

#include "core/Ascii.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

using ascii::HexValue;
using ascii::IsDigit;

std::optional<int32_t> ParseHex(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        int d = HexValue(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(d);
        // Checked after every digit, so value never outgrows 64 bits however long the text is.
        // Leading zeros are free.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // The 32 bits are taken as they are: "$FFFFFFFF" reads as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ParseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text)
{
    text = ascii::TrimLeft(text);
    if (text.empty()) return std::nullopt;
    // A sign before a hex prefix is not supported: "-$10" goes to ParseDecimal and fails at the
    // "$".
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text.substr(2));
    return ParseDecimal(text);
}

std::string FormatIniInteger(int32_t value) { return std::to_string(value); }

bool ReadFlagText(std::string_view text, bool dflt)
{
    std::optional<int32_t> value = ParseIniInteger(text);
    // Any nonzero number is true, so "2" and "-1" are as well.
    return value ? *value != 0 : dflt;
}

std::string FormatFlag(bool value) { return value ? "1" : "0"; }

std::string FormatTimeStamp(double value, char decimalSep)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal too and loses its sign here.
    if (value == 0) return "0";

    // Fifteen significant digits, rounded once; to_chars is exact and ignores the C locale.
    char buf[64];
    // One digit before the point and 14 after it make the fifteen.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return "0";
    std::string_view sci(buf, static_cast<size_t>(end - buf));

    std::string out;
    if (sci[0] == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // 45500.5 arrives as "4.55005000000000e+04" and leaves digits "455005" with exponent 4 once
    // the trailing zeros are gone.
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (IsDigit(c)) digits += c;
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // Outside this range plain notation gives way to an exponent: 1e15 becomes "1E15".
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSep;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        out += '0';
        out += decimalSep;
        // For 0.05 the exponent is -2, so one zero goes between the separator and the "5".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // 1200 has digits "12" and four integer places, so two zeros are put back.
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out += decimalSep;
        out.append(digits, intDigits);
    }
    return out;
}

std::optional<double> ParseTimeStamp(std::string_view text, char decimalSep)
{
    text = ascii::TrimLeft(text);
    // Rebuilt with a point so that from_chars, which knows no locale, can convert it; never
    // longer than the text, so a usual stamp is rebuilt on the stack (a walk parses one per row).
    class Plain {
    public:
        explicit Plain(size_t size) {
            if (size > sizeof FSmall) FLarge.resize(size);
        }
        // There is no bounds check: each append must stand for one character consumed from the
        // text, which the loops below keep to.
        void operator+=(char c) { (FLarge.empty() ? FSmall : FLarge.data())[FSize++] = c; }
        const char* data() const { return FLarge.empty() ? FSmall : FLarge.data(); }
        size_t size() const { return FSize; }

    private:
        char FSmall[64];
        std::string FLarge;
        size_t FSize = 0;
    } plain(text.size());
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // A leading "+" is dropped because from_chars does not accept one; in the exponent it
        // does, so there the sign is kept.
        if (text[i] == '-') plain += '-';
        ++i;
    }
    bool anyDigit = false;
    bool separator = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            plain += c;
        } else if (c == decimalSep && !separator) {
            separator = true;
            plain += '.';
        } else {
            // A second separator also stops here, and the check for leftover text then refuses
            // "1.2.3".
            break;
        }
    }
    // "INF" and "NAN", which FormatTimeStamp can write, also end here.
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        size_t start = i;
        while (i < text.size() && IsDigit(text[i])) plain += text[i++];
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0;
    auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number too large for a double, such as "1e999", is refused through ec.
    if (ec != std::errc() || ptr != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

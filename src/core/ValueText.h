#pragma once
// Text forms of the settings file's integers, flags and time stamps. Platform-free, so the
// settings class and the native tests share one definition of each format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Optional leading blanks, then an optional sign and decimal digits, or one of the prefixes
// "$", "x", "X", "0x", "0X" and hexadecimal digits; nothing may follow. Decimal values outside
// the 32-bit signed range give nullopt. Hexadecimal values up to 0xFFFFFFFF are taken as a
// 32-bit pattern, so "$FFFFFFFF" reads as -1, as the platform's own conversion does; wider
// values give nullopt.
std::optional<int32_t> ParseIniInteger(std::string_view text);
std::string FormatIniInteger(int32_t value);

// A flag is an integer that is not 0; text that is no integer gives dflt, so "true" does too.
bool ReadFlagText(std::string_view text, bool dflt);
std::string FormatFlag(bool value);

// General format: at most 15 significant digits, trailing zeros dropped, the separator only when
// a fraction remains. Exponent form only for a magnitude below 0.00001 (non-zero) or with more
// than 15 integer digits, written as mantissa, "E", "-" for a negative exponent and the exponent
// without leading zeros: "1.5E-6", "1E20", "-2.25E-10".
std::string FormatTimeStamp(double value, char decimalSep);
// Optional leading blanks, optional sign, digits with at most one decimalSep among them (at least
// one digit), optional exponent ("E"/"e", optional sign, digits). Anything else, thousands
// separators included, gives nullopt; so does a value beyond the range of a double.
std::optional<double> ParseTimeStamp(std::string_view text, char decimalSep);

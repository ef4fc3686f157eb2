#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), for binary blobs stored as settings text.
#include <optional>
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);
// Strict: the length must be a multiple of 4, only the alphabet, at most two "=" and only at the
// end, and unused bits of the last group zero. Anything else gives nullopt, so a damaged value
// is reported instead of decoding to different bytes.
std::optional<std::string> Base64Decode(std::string_view text);

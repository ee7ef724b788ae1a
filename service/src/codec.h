#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Small encoding, hashing and time helpers shared by the service's handlers.
namespace velmo::service::codec {

std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes); // no "=" padding
// Strict standard Base64 with "=" padding; nothing on any malformed input.
std::optional<std::string> base64Decode(std::string_view text);
// The same check as base64Decode without producing the bytes.
bool isBase64(std::string_view text);
// base64url with or without padding; nothing on malformed input.
std::optional<std::string> base64UrlDecode(std::string_view text);

std::string sha256(std::string_view data); // 32 raw bytes
std::string randomBytes(std::size_t count);
std::string newUuid(); // random version-4 UUID, lower case
bool isUuid(std::string_view text);

std::string percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);
// "a=1&b=2" → map; later duplicates are ignored.
std::map<std::string, std::string> parseQuery(std::string_view query);
std::string htmlEscape(std::string_view text);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD: an invalid lead byte alone, a sequence cut
// short up to the byte that breaks it (that byte is then read afresh).
std::string toValidUtf8(std::string text);

std::int64_t nowMs();
std::string isoUtc(std::int64_t ms); // 2026-01-02T03:04:05.678Z

} // namespace velmo::service::codec

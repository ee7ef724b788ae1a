#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace velmo::json_fields {

// Strict readers for service responses: a required key that is missing, or any listed key with the wrong JSON
// type, throws nlohmann::json::type_error naming the key, so a malformed answer fails loudly instead of being
// half-read. Optional readers accept an absent key or null.
using Json = nlohmann::ordered_json;

const Json& object(const Json& value, std::string_view what);
const Json& array(const Json& value, std::string_view what);
const Json& member(const Json& object, std::string_view key);

QString requireString(const Json& object, std::string_view key);
std::optional<QString> optionalString(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
// An ISO-8601 text converted to local time; throws when it does not parse.
QDateTime requireDateTime(const Json& object, std::string_view key);
std::optional<QDateTime> optionalDateTime(const Json& object, std::string_view key);

[[noreturn]] void fail(std::string_view key, std::string_view expected);

} // namespace velmo::json_fields

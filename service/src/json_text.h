#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

// JSON texts in and out of the service, all through Boost.JSON. Objects are written with their keys in alphabetical
// order, the order the service's answers have always had.
namespace velmo::service {

// The value of a JSON text; nothing when the text is not valid JSON.
std::optional<boost::json::value> parseJson(std::string_view text);

// Compact JSON text. Ill-formed UTF-8 (it can only come from outside text such as a typed user name) is written as
// U+FFFD, so the text is always valid JSON for whoever reads it.
std::string toJson(const boost::json::value& value);

// The body of an error answer: {"error":{"code":...,"message":...}}.
std::string errorJson(std::string_view code, std::string_view message);

// The member `key` when it is a string; nothing when it is missing or of another type.
std::optional<std::string_view> stringMember(const boost::json::object& object, std::string_view key);

// The member `key` of a request body's object; an ApiError 400 when it is missing.
const boost::json::value& requiredField(const boost::json::object& object, std::string_view key);

} // namespace velmo::service

#include "json_text.h"

#include "api_error.h"
#include "codec.h"

// The one translation unit that compiles Boost.JSON itself (there is no separately built library of it).
#include <boost/json/src.hpp>

namespace velmo::service {

std::optional<boost::json::value> parseJson(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec) return std::nullopt;
  return value;
}

std::string toJson(const boost::json::value& value) {
  // Strings are written byte for byte, so ill-formed UTF-8 can only sit inside strings of the text.
  return codec::toValidUtf8(boost::json::serialize(value));
}

std::string errorJson(std::string_view code, std::string_view message) {
  return toJson({{"error", {{"code", code}, {"message", message}}}});
}

std::optional<std::string_view> stringMember(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_string());
}

const boost::json::value& requiredField(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (!value) throw ApiError(400, "BAD_REQUEST", "missing \"" + std::string(key) + "\"");
  return *value;
}

} // namespace velmo::service

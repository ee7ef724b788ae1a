/*
 * Turns members of a parsed JSON object into Qt and C++ values, refusing a value of the wrong
 * type. The typed readers fetch through member, which folds an absent key into null. Required
 * readers then reject that null by their type test, while optional ones check for it first and
 * return nothing.
 */
#include "core/api/json_fields.h"

#include <string>

namespace velmo::json_fields {

// type_error derives from Json::exception, which readAnswer in NotesApi catches and turns into
// BAD_RESPONSE.
void fail(std::string_view key, std::string_view expected) {
  throw Json::type_error::create(302, "service response: \"" + std::string(key) + "\" must be " + std::string(expected),
                                 nullptr);
}

const Json& object(const Json& value, std::string_view what) {
  if (!value.is_object()) fail(what, "an object");
  return value;
}

const Json& array(const Json& value, std::string_view what) {
  if (!value.is_array()) fail(what, "a list");
  return value;
}

const Json& member(const Json& object, std::string_view key) {
  // Static because a reference to it is returned and must outlive the call. find gives end() for a
  // non-object too, so that also reads as null.
  static const Json kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

QString requireString(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) fail(key, "a text");
  return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> optionalString(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) fail(key, "a text or null");
  return QString::fromStdString(value.get_ref<const std::string&>());
}

std::int64_t requireInt(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_number_integer()) fail(key, "an integer");
  return value.get<std::int64_t>();
}

bool requireBool(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) fail(key, "a boolean");
  return value.get<bool>();
}

namespace {
// Callers check for a string first, since get_ref throws its own error otherwise. A text of 12:00
// with a trailing Z comes back as 14:00 on a machine at UTC+2.
QDateTime parseIso(const Json& value, std::string_view key) {
  const QDateTime parsed =
      QDateTime::fromString(QString::fromStdString(value.get_ref<const std::string&>()), Qt::ISODateWithMs);
  if (!parsed.isValid()) fail(key, "an ISO-8601 date-time");
  return parsed.toLocalTime();
}
} // namespace

QDateTime requireDateTime(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) fail(key, "an ISO-8601 text");
  return parseIso(value, key);
}

std::optional<QDateTime> optionalDateTime(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) fail(key, "an ISO-8601 text or null");
  return parseIso(value, key);
}

} // namespace velmo::json_fields

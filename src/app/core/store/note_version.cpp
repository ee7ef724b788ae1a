/*
 * Converts a note version to and from JSON, checking keys one by one on the way in. The id stays
 * outside the JSON: fromJson takes it as an argument and toJson leaves it out. The first bad key
 * throws, so a caller gets a complete version or none.
 */
#include "core/store/note_version.h"

#include "core/store/format_error.h"

namespace velmo {
namespace {

// The result refers into `json` itself, so it must not outlive that object.
const Json& required(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end()) throw FormatError(std::string("version: \"") + key + "\" is missing");
  return *it;
}

QString requiredText(const Json& json, const char* key) {
  const Json& value = required(json, key);
  if (!value.is_string()) throw FormatError(std::string("version: \"") + key + "\" is not a text");
  return QString::fromStdString(value.get<std::string>());
}

} // namespace

NoteVersion NoteVersion::fromJson(const QString& id, const Json& json) {
  if (!json.is_object()) throw FormatError("version: not a JSON object");
  NoteVersion version;
  version.id = id;
  version.noteId = requiredText(json, "noteId");
  version.title = requiredText(json, "title");
  version.doc = required(json, "doc");
  if (!version.doc.is_object()) throw FormatError("version: \"doc\" is not an object");
  // The key can be present and still give no time; that is refused, since a version's takenAt is
  // not optional.
  const std::optional<Timestamp> taken = dt(required(json, "takenAt"));
  if (!taken) throw FormatError("version: \"takenAt\" is null");
  version.takenAt = *taken;
  version.device = requiredText(json, "device");
  return version;
}

Json NoteVersion::toJson() const {
  Json json = Json::object();
  json["noteId"] = noteId.toStdString();
  json["title"] = title.toStdString();
  json["doc"] = doc;
  json["takenAt"] = iso(takenAt);
  json["device"] = device.toStdString();
  return json;
}

} // namespace velmo

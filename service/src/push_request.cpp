/*
 * Turns the JSON body of a push into a list of item changes, checking the outer shape first
 * (object, list, length) and then the fields of each entry in turn. The first check that fails
 * throws and drops the changes gathered so far, so a caller gets the full list or none. Refusals
 * raised here carry status 400, except too many changes, which gives 413.
 */
#include "push_request.h"

#include "api_error.h"
#include "codec.h"
#include "json_text.h"

#include <cstdint>
#include <string>

namespace velmo::service {
namespace {

namespace json = boost::json;

ApiError badRequest(const std::string& message) {
  return ApiError(400, "BAD_REQUEST", message);
}

// Length is counted in bytes and the bound is inclusive: with a limit of 16, a kind of 16 bytes
// passes while 0 or 17 are refused.
std::string text(const json::object& obj, const char* key, std::size_t maxLength) {
  const auto* s = requiredField(obj, key).if_string();
  if (!s) throw badRequest(std::string("\"") + key + "\" must be a string");
  if (s->empty() || s->size() > maxLength) throw badRequest(std::string("\"") + key + "\" has a bad length");
  return std::string(s->data(), s->size());
}

} // namespace

std::vector<ItemChange> parsePushRequest(std::string_view body, std::size_t maxChanges) {
  const auto root = parseJson(body);
  if (!root) throw badRequest("body is not valid JSON");
  const auto* obj = root->if_object();
  if (!obj) throw badRequest("body must be a JSON object");
  const auto* list = requiredField(*obj, "changes").if_array();
  if (!list) throw badRequest("\"changes\" must be a list");
  // Comes before the reserve, so the limit also bounds that allocation. An empty list passes and
  // gives an empty result.
  if (list->size() > maxChanges) throw ApiError(413, "TOO_LARGE", "at most 200 changes per push");

  std::vector<ItemChange> changes;
  changes.reserve(list->size());
  for (const auto& entry : *list) {
    const auto* c = entry.if_object();
    if (!c) throw badRequest("each change must be an object");
    ItemChange change;
    change.id = text(*c, "id", 64);
    if (!codec::isUuid(change.id)) throw badRequest("id is not a UUID");
    change.kind = text(*c, "kind", 16);
    // "version": an earlier version of a note, sealed like the rest.
    if (change.kind != "folder" && change.kind != "note" && change.kind != "task" && change.kind != "version")
      throw badRequest("unknown kind \"" + change.kind + "\"");

    const auto& base = requiredField(*c, "baseRev");
    // The parsed number may be held as signed or unsigned, so both are taken while the value fits
    // an int64_t: 0 passes, -1 and 1.5 end in the error below.
    if (base.is_int64() && base.get_int64() >= 0) {
      change.baseRev = base.get_int64();
    } else if (base.is_uint64() && base.get_uint64() <= std::uint64_t(INT64_MAX)) {
      change.baseRev = std::int64_t(base.get_uint64());
    } else {
      throw badRequest("\"baseRev\" must be a non-negative integer");
    }

    const auto* deleted = requiredField(*c, "deleted").if_bool();
    if (!deleted) throw badRequest("\"deleted\" must be a boolean");
    change.deleted = *deleted;

    const auto& ct = requiredField(*c, "ciphertext");
    if (const auto* s = ct.if_string()) {
      const std::string_view view(s->data(), s->size());
      if (!codec::isBase64(view)) throw badRequest("\"ciphertext\" is not valid Base64");
      // A deletion may send a ciphertext, which must still be valid Base64 but is then dropped.
      if (!change.deleted) change.ciphertext = std::string(view);
    } else if (!ct.is_null()) {
      throw badRequest("\"ciphertext\" must be a string or null");
    }
    if (!change.deleted && !change.ciphertext) throw badRequest("a live item needs a ciphertext");
    changes.push_back(std::move(change));
  }
  return changes;
}

} // namespace velmo::service

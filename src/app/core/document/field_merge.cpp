/*
 * Merges two edited versions of a JSON object against their common base, one key at a time.
 * mergeFields looks a key up in the three objects and hands pointers on, null standing for an
 * absent key, so additions, removals and changes take the same path. Tag keys try a set merge
 * first and fall back to choosing a whole value.
 */
#include "core/document/field_merge.h"

#include "core/document/note_tags.h"

#include <algorithm>

namespace velmo {
namespace {

// Two absent keys are equal, but an absent key differs from a stored null.
bool same(const Json* a, const Json* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An absent or null value reads as no tags, so a side without the key counts as having removed
// them.
std::optional<QStringList> tagList(const Json* value) {
  if (value == nullptr || value->is_null()) return QStringList();
  if (!value->is_array()) return std::nullopt;
  QStringList tags;
  for (const Json& tag : *value) {
    if (!tag.is_string()) return std::nullopt;
    tags << QString::fromStdString(tag.get_ref<const std::string&>());
  }
  return tags;
}

} // namespace

std::optional<Json> mergedTagList(const Json* base, const Json* mine, const Json* theirs) {
  const std::optional<QStringList> b = tagList(base);
  const std::optional<QStringList> m = tagList(mine);
  const std::optional<QStringList> t = tagList(theirs);
  if (!b || !m || !t) return std::nullopt;
  Json merged = Json::array();
  for (const QString& tag : note_tags::merged(*b, *m, *t))
    merged.push_back(tag.toStdString());
  return merged;
}

const Json* mergedValue(const Json* base, const Json* mine, const Json* theirs) {
  if (same(theirs, base)) return mine;
  return theirs;
}

bool changedBothWays(const Json* base, const Json* mine, const Json* theirs) {
  return !same(mine, base) && !same(theirs, base) && !same(mine, theirs);
}

FieldMerge mergeFields(const Json& base, const Json& mine, const Json& theirs,
                       const std::vector<std::string_view>& tagKeys) {
  FieldMerge result;
  const auto take = [&](const std::string& key) {
    const Json* b = member(base, key);
    const Json* m = member(mine, key);
    const Json* t = member(theirs, key);
    if (changedBothWays(b, m, t) && std::find(tagKeys.begin(), tagKeys.end(), key) != tagKeys.end()) {
      if (std::optional<Json> tags = mergedTagList(b, m, t)) {
        result.merged[key] = std::move(*tags);
        return;
      }
    }
    if (changedBothWays(b, m, t)) result.bothChanged.push_back(key);
    // A null pointer means the chosen side removed the key, so it is left out.
    if (const Json* value = mergedValue(b, m, t)) result.merged[key] = *value;
  };
  if (theirs.is_object())
    for (const auto& [key, value] : theirs.items())
      take(key);
  // Keys theirs removed come up here: the removal stands, and is named a clash if mine changed the
  // value. Keys found only in base were removed by both sides and need no visit.
  if (mine.is_object())
    for (const auto& [key, value] : mine.items())
      if (member(theirs, key) == nullptr) take(key);
  return result;
}

} // namespace velmo

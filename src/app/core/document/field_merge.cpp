/*
 * Chooses between three versions of a JSON value, passed as pointers into the callers' objects.
 * mergeFields looks a key up on the three sides, asks changedBothWays and mergedValue about it,
 * and copies the chosen value.
 */
#include "core/document/field_merge.h"

namespace velmo {
namespace {

bool same(const Json* a, const Json* b) {
  // Absent equals only absent, so a missing key differs from one that holds JSON null.
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

} // namespace

const Json* mergedValue(const Json* base, const Json* mine, const Json* theirs) {
  if (same(theirs, base)) return mine;
  return theirs;
}

bool changedBothWays(const Json* base, const Json* mine, const Json* theirs) {
  return !same(mine, base) && !same(theirs, base) && !same(mine, theirs);
}

FieldMerge mergeFields(const Json& base, const Json& mine, const Json& theirs) {
  FieldMerge result;
  const auto take = [&](const std::string& key) {
    const Json* b = member(base, key);
    const Json* m = member(mine, key);
    const Json* t = member(theirs, key);
    if (changedBothWays(b, m, t)) result.bothChanged.push_back(key);
    // A null choice means the key was deleted, so it stays out: base 1, mine 1, theirs absent
    // drops it.
    if (const Json* value = mergedValue(b, m, t)) result.merged[key] = *value;
  };
  if (theirs.is_object())
    for (const auto& [key, value] : theirs.items())
      take(key);
  if (mine.is_object())
    for (const auto& [key, value] : mine.items())
      if (member(theirs, key) == nullptr) take(key);
  return result;
}

} // namespace velmo

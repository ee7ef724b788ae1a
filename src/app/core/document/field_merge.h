#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

using Json = nlohmann::ordered_json;

// One value seen three ways; a null pointer is an absent key.
// Mine when only mine changed it, otherwise theirs (which is also the choice when both changed it differently).
const Json* mergedValue(const Json* base, const Json* mine, const Json* theirs);
// True when both sides changed the value away from base, to different values.
bool changedBothWays(const Json* base, const Json* mine, const Json* theirs);

// A list of tags seen three ways, merged as a set (see note_tags::merged): additions of both sides are kept, a removal
// wins only where it was made. None when a side present is not a list of strings (then the value merges as a whole).
std::optional<Json> mergedTagList(const Json* base, const Json* mine, const Json* theirs);

// Three-way merge of two JSON objects key by key: a key changed on one side takes that side; a key changed on both
// sides takes theirs (the server's) and is named in `bothChanged`. The keys in `tagKeys` hold tag lists and merge as
// sets (mergedTagList), so both sides changing them is no clash. Keys keep theirs' order, then mine's new keys.
struct FieldMerge {
  Json merged = Json::object();
  std::vector<std::string> bothChanged;
};
FieldMerge mergeFields(const Json& base, const Json& mine, const Json& theirs,
                       const std::vector<std::string_view>& tagKeys = {});

} // namespace velmo

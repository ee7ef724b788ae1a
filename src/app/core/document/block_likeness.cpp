/*
 * Judges whether two stored blocks are versions of one block, comparing types when neither has
 * text and otherwise counting the bytes their texts share in order.
 */
#include "core/document/block_likeness.h"

#include "core/document/sequence_diff.h"

#include <algorithm>

namespace velmo {
namespace {

constexpr std::size_t kMaxLikenessEdits = 300;

} // namespace

const Json* blockMember(const Json& object, const char* key) {
  // The result points into object, so it goes stale when object changes or ends.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string blockOwnText(const Json& block) {
  std::string text;
  const Json* data = blockMember(block, "data");
  const Json* delta = data ? blockMember(*data, "delta") : nullptr;
  if (!delta || !delta->is_array()) return text;
  for (const Json& run : *delta) {
    if (!run.is_object()) continue;
    const auto insert = run.find("insert");
    if (insert != run.end() && insert->is_string()) text += insert->get_ref<const std::string&>();
  }
  return text;
}

bool blocksAlike(const Json& a, const Json& b) {
  const std::string x = blockOwnText(a);
  const std::string y = blockOwnText(b);
  if (x.empty() && y.empty()) {
    const Json* typeA = blockMember(a, "type");
    const Json* typeB = blockMember(b, "type");
    return typeA && typeB ? *typeA == *typeB : typeA == typeB;
  }
  const std::size_t total = x.size() + y.size();
  // A pair that passes the test below differs by at most total / 2 insertions and deletions, so a
  // larger limit would gain nothing: with 10 and 6 bytes, 4 common ones are enough and leave 8
  // edits.
  const auto common = commonSubsequence(
      x.size(), y.size(), [&](std::size_t i, std::size_t j) { return x[i] == y[j]; },
      std::min(total / 2, kMaxLikenessEdits));
  // At least half of both texts in common.
  return 4 * common.size() >= total;
}

} // namespace velmo

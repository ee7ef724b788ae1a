// Three-way merge of a long note: 10,000 blocks, 50 changes on each side in different blocks (edits, inserts,
// deletions), so every stage runs: the block diff, likeness pairing, per-block field and text merges.

#include "common/bench_timing.h"
#include "core/document/document_merge.h"

#include <random>
#include <set>

namespace {

using velmo::Json;

Json paragraph(const std::string& text) {
  return Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}};
}

Json longNote(std::size_t blocks) {
  Json children = Json::array();
  for (std::size_t i = 0; i < blocks; ++i)
    children.push_back(paragraph("Line " + std::to_string(i) + " of a long note about nothing in particular."));
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// 50 changes at block indexes picked from `free` (and removed from it, so the two sides never touch one block).
Json changed(const Json& base, std::set<std::size_t>& free, std::mt19937& random, const std::string& tag) {
  Json doc = base;
  Json& children = doc["document"]["children"];
  std::vector<std::size_t> picked;
  for (int i = 0; i < 50; ++i) {
    auto it = free.begin();
    std::advance(it, static_cast<long>(random() % free.size()));
    picked.push_back(*it);
    free.erase(it);
  }
  std::sort(picked.rbegin(), picked.rend()); // from the end, so indexes stay valid
  for (std::size_t k = 0; k < picked.size(); ++k) {
    const auto at = static_cast<long>(picked[k]);
    switch (k % 3) {
    case 0: {
      Json& delta = children[picked[k]]["data"]["delta"][0]["insert"];
      delta = delta.get<std::string>() + " " + tag;
      break;
    }
    case 1:
      children.insert(children.begin() + at, paragraph("New line from " + tag));
      break;
    default:
      children.erase(children.begin() + at);
    }
  }
  return doc;
}

} // namespace

int main() {
  std::mt19937 random(27);
  const Json base = longNote(10000);
  std::set<std::size_t> free;
  for (std::size_t i = 0; i < 10000; ++i)
    free.insert(i);
  const Json mine = changed(base, free, random, "mine");
  const Json theirs = changed(base, free, random, "theirs");

  std::vector<velmo::bench::Sample> samples;
  std::size_t blocks = 0;
  for (int run = 0; run < 15; ++run) {
    const velmo::bench::Stopwatch watch;
    const std::optional<velmo::DocumentMerge> merged = velmo::mergeDocument(base, mine, theirs, "This device:");
    samples.push_back(watch.elapsed());
    if (!merged || merged->conflicts != 0) {
      std::fprintf(stderr, "unexpected merge result\n");
      return 1;
    }
    blocks = merged->doc["document"]["children"].size();
  }
  if (blocks != 10000 + 17 + 17 - 16 - 16) {
    std::fprintf(stderr, "merged note has %zu blocks\n", blocks);
    return 1;
  }
  velmo::bench::report("merge_note_10k_blocks_ms", samples, 0.5);
  return 0;
}

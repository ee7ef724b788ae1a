#include "core/document/document_merge.h"

#include "core/document/block_likeness.h"
#include "core/document/document_merge_split.h"
#include "core/document/note_document.h"
#include "core/document/sequence_diff.h"
#include "core/document/text_merge.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace velmo {
namespace {

constexpr int kMaxDepth = 200;
// Changed blocks are paired by likeness only in gaps up to this many candidate pairs; beyond it (a rewrite) they
// count as deleted and inserted, which costs no quadratic time.
constexpr std::size_t kMaxLikenessPairs = 4096;

const Json& emptyArray() {
  static const Json empty = Json::array();
  return empty;
}

const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json& member(const Json& block, const char* key, const Json& fallback) {
  if (!block.is_object()) return fallback;
  const auto it = block.find(key);
  return it == block.end() || it->is_null() ? fallback : *it;
}

const Json& childrenOf(const Json& block) {
  return member(block, "children", emptyArray());
}

const Json& dataOf(const Json& block) {
  return member(block, "data", emptyObject());
}

bool readableBlock(const Json& block, int depth) {
  if (depth > kMaxDepth || !block.is_object()) return false;
  const auto type = block.find("type");
  if (type == block.end() || !type->is_string()) return false;
  const auto data = block.find("data");
  if (data != block.end() && !data->is_null() && !data->is_object()) return false;
  const auto children = block.find("children");
  if (children == block.end() || children->is_null()) return true;
  if (!children->is_array()) return false;
  return std::all_of(children->begin(), children->end(),
                     [depth](const Json& child) { return readableBlock(child, depth + 1); });
}

bool readableDocument(const Json& doc) {
  if (!doc.is_object()) return false;
  const auto root = doc.find("document");
  return root != doc.end() && readableBlock(*root, 0);
}

// The blocks of one list with their compact texts, compared by hash first. A list read from a document's text
// reads a block only when the merge looks inside it.
class BlockList {
public:
  std::vector<std::string_view> keys;
  std::vector<std::size_t> hashes;

  explicit BlockList(const Json& list) : list_(&list) {
    dumps_.reserve(list.size());
    keys.reserve(list.size());
    hashes.reserve(list.size());
    for (const Json& block : list) {
      dumps_.push_back(block.dump());
      keys.push_back(dumps_.back());
      hashes.push_back(std::hash<std::string_view>{}(keys.back()));
    }
  }
  explicit BlockList(const SplitDocument& split) : keys(split.blocks), hashes(split.hashes), read_(keys.size()) {}

  std::size_t size() const { return keys.size(); }
  bool same(std::size_t i, const BlockList& other, std::size_t j) const {
    return hashes[i] == other.hashes[j] && keys[i] == other.keys[j];
  }
  const Json& block(std::size_t i) const {
    if (list_ != nullptr) return (*list_)[i];
    if (!read_[i]) read_[i] = std::make_unique<Json>(Json::parse(keys[i]));
    return *read_[i];
  }

private:
  const Json* list_ = nullptr;
  std::vector<std::string> dumps_;
  mutable std::vector<std::unique_ptr<Json>> read_;
};

// One block of a merged list: a block of one of the lists as it is, or one made by the merge.
struct MergedBlock {
  const BlockList* from = nullptr;
  std::size_t index = 0;
  Json made;
};
using MergedList = std::vector<MergedBlock>;

Json toJson(MergedList list) {
  Json out = Json::array();
  for (MergedBlock& block : list)
    out.push_back(block.from != nullptr ? block.from->block(block.index) : std::move(block.made));
  return out;
}

void appendText(std::string& out, const MergedList& list) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k > 0) out += ',';
    const MergedBlock& block = list[k];
    if (block.from != nullptr) {
      out += block.from->keys[block.index];
    } else {
      out += block.made.dump();
    }
  }
}

constexpr long kNone = -1;

// How the blocks of one side correspond to base: in order (unchanged or edited in place) or moved (same content,
// out of order). Everything else is deleted (base) or inserted (side).
struct SideMatch {
  std::vector<long> ofBase, toBase;     // ordered pairs
  std::vector<long> movedTo, movedFrom; // moved pairs

  SideMatch(const BlockList& base, const BlockList& side)
      : ofBase(base.size(), kNone), toBase(side.size(), kNone), movedTo(base.size(), kNone),
        movedFrom(side.size(), kNone) {
    const auto exact = commonSubsequence(base.size(), side.size(),
                                         [&](std::size_t i, std::size_t j) { return base.same(i, side, j); });
    std::size_t b = 0;
    std::size_t s = 0;
    for (const auto& [i, j] : exact) {
      pairAlike(base, side, b, i, s, j);
      pair(i, j);
      b = i + 1;
      s = j + 1;
    }
    pairAlike(base, side, b, base.size(), s, side.size());
    pairMoved(base, side);
  }

  void pair(std::size_t i, std::size_t j) {
    ofBase[i] = static_cast<long>(j);
    toBase[j] = static_cast<long>(i);
  }

  // Within a gap between unchanged blocks, edited blocks are paired in order by likeness.
  void pairAlike(const BlockList& base, const BlockList& side, std::size_t b0, std::size_t b1, std::size_t s0,
                 std::size_t s1) {
    const std::size_t nb = b1 - b0;
    const std::size_t ns = s1 - s0;
    if (nb == 0 || ns == 0 || nb * ns > kMaxLikenessPairs) return;
    const auto pairs = commonSubsequence(
        nb, ns, [&](std::size_t i, std::size_t j) { return blocksAlike(base.block(b0 + i), side.block(s0 + j)); },
        nb + ns);
    for (const auto& [i, j] : pairs)
      pair(b0 + i, s0 + j);
  }

  void pairMoved(const BlockList& base, const BlockList& side) {
    std::unordered_map<std::string_view, std::deque<std::size_t>> left;
    for (std::size_t i = 0; i < base.size(); ++i)
      if (ofBase[i] == kNone) left[base.keys[i]].push_back(i);
    if (left.empty()) return;
    for (std::size_t j = 0; j < side.size(); ++j) {
      if (toBase[j] != kNone) continue;
      const auto it = left.find(side.keys[j]);
      if (it == left.end() || it->second.empty()) continue;
      const std::size_t i = it->second.front();
      it->second.pop_front();
      movedTo[i] = static_cast<long>(j);
      movedFrom[j] = static_cast<long>(i);
    }
  }

  long baseOf(std::size_t j) const { return toBase[j] != kNone ? toBase[j] : movedFrom[j]; }
  long sideOf(std::size_t i) const { return ofBase[i] != kNone ? ofBase[i] : movedTo[i]; }
  bool moved(std::size_t i) const { return movedTo[i] != kNone; }
};

// The members of an object but one, so that merging the small ones does not copy or compare the large one.
Json without(const Json& object, const char* key) {
  Json rest = Json::object();
  if (!object.is_object()) return rest;
  for (const auto& [name, value] : object.items())
    if (name != key) rest[name] = value;
  return rest;
}

// A block assembled in the stored key order: "type", "children" when any, "data" when any, then other keys.
Json assembleBlock(const Json& fields, Json children, Json data) {
  Json block = Json::object();
  block["type"] = member(fields, "type", emptyObject());
  if (!children.empty()) block["children"] = std::move(children);
  if (!data.empty()) block["data"] = std::move(data);
  for (const auto& [key, value] : fields.items())
    if (key != "type" && key != "children" && key != "data") block[key] = value;
  return block;
}

class BlockMerger {
public:
  explicit BlockMerger(const std::string& label) : label_(label) {}

  int conflicts() const { return conflicts_; }

  // The label quote for text that stayed on this device, followed by `runs`.
  Json labelledQuote(const Json& runs) const {
    Json delta = Json::array({Json{{"insert", label_ + " "}, {"attributes", styleAttributes(InlineStyle::bold)}}});
    for (const Json& run : runs) {
      if (!run.is_object() || !run.contains("insert") || !run["insert"].is_string()) continue;
      Json& last = delta.back();
      if (member(last, "attributes", emptyObject()) == member(run, "attributes", emptyObject())) {
        last["insert"] = last["insert"].get<std::string>() + run["insert"].get<std::string>();
      } else {
        delta.push_back(run);
      }
    }
    return Json{{"type", blockTypeName(BlockType::quote)}, {"data", Json{{"delta", std::move(delta)}}}};
  }

  void countConflict() { ++conflicts_; }

  std::optional<Json> mergeBlock(const Json& base, const Json& mine, const Json& theirs) {
    if (theirs == base) return mine;
    if (mine == base || mine == theirs) return theirs;
    const FieldMerge fields =
        mergeFields(without(base, "children"), without(mine, "children"), without(theirs, "children"));
    const BlockList baseList(childrenOf(base));
    const BlockList mineList(childrenOf(mine));
    const BlockList theirsList(childrenOf(theirs));
    std::optional<MergedList> children = mergeChildren(baseList, mineList, theirsList, /*topLevel=*/false);
    if (!children) return std::nullopt;
    FieldMerge data = mergeFields(dataOf(base), dataOf(mine), dataOf(theirs));
    if (std::find(data.bothChanged.begin(), data.bothChanged.end(), "delta") != data.bothChanged.end()) {
      const Json& none = emptyArray();
      std::optional<Json> text = mergeDelta(member(dataOf(base), "delta", none), member(dataOf(mine), "delta", none),
                                            member(dataOf(theirs), "delta", none));
      if (!text) return std::nullopt;
      data.merged["delta"] = std::move(*text);
    }
    return assembleBlock(fields.merged, toJson(std::move(*children)), std::move(data.merged));
  }

  // Top level: conflicts become labelled quotes and the result always exists. Below it a conflict makes the whole
  // list fail, so that the top-level block around it is kept both ways.
  // The merged list refers to blocks of the three lists, which must outlive it.
  std::optional<MergedList> mergeChildren(const BlockList& base, const BlockList& mine, const BlockList& theirs,
                                          bool topLevel) {
    ListMerge list(*this, base, mine, theirs, topLevel);
    return list.run();
  }

private:
  class ListMerge {
  public:
    ListMerge(BlockMerger& owner, const BlockList& base, const BlockList& mine, const BlockList& theirs, bool topLevel)
        : owner_(owner), base_(base), mine_(mine), theirs_(theirs), mineMatch_(base_, mine_),
          theirsMatch_(base_, theirs_), topLevel_(topLevel) {}

    std::optional<MergedList> run() {
      std::size_t m0 = 0;
      std::size_t t0 = 0;
      for (std::size_t i = 0; i < base_.size(); ++i) {
        const long m = mineMatch_.ofBase[i];
        const long t = theirsMatch_.ofBase[i];
        if (m == kNone || t == kNone) continue;
        chunk(m0, static_cast<std::size_t>(m), t0, static_cast<std::size_t>(t));
        both(i, static_cast<std::size_t>(m), static_cast<std::size_t>(t));
        m0 = static_cast<std::size_t>(m) + 1;
        t0 = static_cast<std::size_t>(t) + 1;
      }
      chunk(m0, mine_.size(), t0, theirs_.size());
      if (failed_) return std::nullopt;
      return std::move(out_);
    }

  private:
    // The stretch between two blocks that both sides kept in place: theirs' blocks, then mine's.
    void chunk(std::size_t m0, std::size_t m1, std::size_t t0, std::size_t t1) {
      std::unordered_map<std::string_view, int> theirsInserted;
      for (std::size_t t = t0; t < t1; ++t)
        if (theirsMatch_.baseOf(t) == kNone) ++theirsInserted[theirs_.keys[t]];
      for (std::size_t t = t0; t < t1; ++t)
        fromTheirs(t);
      for (std::size_t m = m0; m < m1; ++m) {
        if (mineMatch_.baseOf(m) == kNone) {
          // The same block inserted on both sides stays once.
          const auto it = theirsInserted.find(mine_.keys[m]);
          if (it != theirsInserted.end() && it->second > 0) {
            --it->second;
          } else {
            out_.push_back({&mine_, m, {}});
          }
          continue;
        }
        fromMine(m);
      }
    }

    void fromTheirs(std::size_t t) {
      const long b = theirsMatch_.baseOf(t);
      if (b == kNone) {
        out_.push_back({&theirs_, t, {}});
        return;
      }
      const auto i = static_cast<std::size_t>(b);
      if (mineMatch_.moved(i) && !theirsMatch_.moved(i)) return; // mine moved it: placed where mine put it
      const long m = mineMatch_.sideOf(i);
      if (m == kNone) {
        // Deleted on this device: gone unless the server edited it, then it stays and counts as a conflict.
        if (!theirs_.same(t, base_, i)) conflict(t, kNone);
        return;
      }
      both(i, static_cast<std::size_t>(m), t);
    }

    void fromMine(std::size_t m) {
      const auto i = static_cast<std::size_t>(mineMatch_.baseOf(m));
      const long t = theirsMatch_.sideOf(i);
      if (t == kNone) {
        // Deleted on the server: gone unless edited here, then the local text is kept after the gap.
        if (!mine_.same(m, base_, i)) conflict(kNone, static_cast<long>(m));
        return;
      }
      if (mineMatch_.moved(i) && !theirsMatch_.moved(i)) both(i, m, static_cast<std::size_t>(t));
    }

    void both(std::size_t i, std::size_t m, std::size_t t) {
      if (mine_.same(m, base_, i) || mine_.same(m, theirs_, t)) {
        out_.push_back({&theirs_, t, {}});
      } else if (theirs_.same(t, base_, i)) {
        out_.push_back({&mine_, m, {}});
      } else if (std::optional<Json> merged = owner_.mergeBlock(base_.block(i), mine_.block(m), theirs_.block(t))) {
        out_.push_back({nullptr, 0, std::move(*merged)});
      } else {
        conflict(static_cast<long>(t), static_cast<long>(m));
      }
    }

    // Theirs in place (when any), mine right after it as a labelled quote (when any).
    void conflict(long theirs, long mine) {
      if (!topLevel_) {
        failed_ = true;
        return;
      }
      owner_.countConflict();
      if (theirs != kNone) out_.push_back({&theirs_, static_cast<std::size_t>(theirs), {}});
      if (mine == kNone) return;
      const auto m = static_cast<std::size_t>(mine);
      const Json& block = mine_.block(m);
      const bool plainText = childrenOf(block).empty() && dataOf(block).contains("delta");
      out_.push_back(
          {nullptr, 0, owner_.labelledQuote(plainText ? member(dataOf(block), "delta", emptyArray()) : emptyArray())});
      if (!plainText) out_.push_back({&mine_, m, {}});
    }

    BlockMerger& owner_;
    const BlockList &base_, &mine_, &theirs_;
    SideMatch mineMatch_, theirsMatch_;
    const bool topLevel_;
    bool failed_ = false;
    MergedList out_;
  };

  const std::string& label_;
  int conflicts_ = 0;
};

} // namespace

std::optional<DocumentMerge> mergeDocument(const Json& base, const Json& mine, const Json& theirs,
                                           const std::string& localLabel) {
  if (!readableDocument(base) || !readableDocument(mine) || !readableDocument(theirs)) return std::nullopt;
  if (theirs == base) return DocumentMerge{mine, 0};
  if (mine == base || mine == theirs) return DocumentMerge{theirs, 0};
  BlockMerger merger(localLabel);
  const Json& baseRoot = base["document"];
  const Json& mineRoot = mine["document"];
  const Json& theirsRoot = theirs["document"];
  const BlockList baseList(childrenOf(baseRoot));
  const BlockList mineList(childrenOf(mineRoot));
  const BlockList theirsList(childrenOf(theirsRoot));
  Json children = toJson(*merger.mergeChildren(baseList, mineList, theirsList, true));
  const Json fields =
      mergeFields(without(baseRoot, "children"), without(mineRoot, "children"), without(theirsRoot, "children")).merged;
  Json doc = mergeFields(without(base, "document"), without(mine, "document"), without(theirs, "document")).merged;
  doc["document"] = assembleBlock(fields, std::move(children), member(fields, "data", emptyObject()));
  return DocumentMerge{std::move(doc), merger.conflicts()};
}

std::optional<NoteMerge> mergeNoteItem(const Json& base, const Json& mine, const Json& theirs,
                                       const std::string& localLabel) {
  const Json& none = emptyObject();
  std::optional<DocumentMerge> doc =
      mergeDocument(member(base, "doc", none), member(mine, "doc", none), member(theirs, "doc", none), localLabel);
  if (!doc) return std::nullopt;
  FieldMerge fields = mergeFields(without(base, "doc"), without(mine, "doc"), without(theirs, "doc"), {"tags"});
  NoteMerge note{Json::object(), doc->conflicts, {}};
  const auto text = [](const Json& item) {
    const Json& title = member(item, "title", emptyObject());
    return title.is_string() ? title.get<std::string>() : std::string();
  };
  Json& root = doc->doc["document"];
  if (const std::optional<std::string> title = mergePlainText(text(base), text(mine), text(theirs))) {
    fields.merged["title"] = *title;
  } else {
    Json children = childrenOf(root);
    children.insert(children.begin(),
                    BlockMerger(localLabel).labelledQuote(Json::array({Json{{"insert", text(mine)}}})));
    root = assembleBlock(root, std::move(children), dataOf(root));
    ++note.conflicts;
  }
  // In theirs' key order, the document in its place.
  for (const auto& [key, value] : theirs.items()) {
    if (key == "doc") {
      note.item["doc"] = std::move(doc->doc);
    } else if (const auto it = fields.merged.find(key); it != fields.merged.end()) {
      note.item[key] = std::move(*it);
    }
  }
  for (auto& [key, value] : fields.merged.items())
    if (!note.item.contains(key)) note.item[key] = std::move(value);
  for (const std::string& key : fields.bothChanged)
    if (key != "title" && key != "doc" && key != "updatedAt") note.bothChanged.push_back(key);
  return note;
}

namespace {

// The stored text of a page assembled like mergeDocument's: its own fields with `children` (blocks' texts) in the
// place the key order gives them, after "type".
std::string pageText(const Json& fields, const MergedList& children) {
  std::string text = assembleBlock(fields, Json::array(), member(fields, "data", emptyObject())).dump();
  if (children.empty()) return text;
  const std::size_t afterType = std::string(R"({"type":)").size() + member(fields, "type", emptyObject()).dump().size();
  std::string list = R"(,"children":[)";
  appendText(list, children);
  list += ']';
  text.insert(afterType, list);
  return text;
}

// `doc`'s keys in their order, the page's text in the place of "document".
std::string documentText(const Json& doc, const std::string& page) {
  std::string text = "{";
  for (const auto& [key, value] : doc.items()) {
    if (text.size() > 1) text += ',';
    text += Json(key).dump();
    text += ':';
    text += key == "document" ? page : value.dump();
  }
  text += '}';
  return text;
}

} // namespace

std::optional<NoteTextMerge> mergeNoteText(const NoteText& base, const NoteText& mine, const NoteText& theirs,
                                           const std::string& localLabel) {
  const std::optional<SplitDocument> baseSplit = SplitDocument::of(base.doc);
  if (!baseSplit) return std::nullopt;
  // Both sides are mostly the base: only what differs from it is read.
  const std::optional<SplitDocument> mineSplit = SplitDocument::of(mine.doc, *baseSplit);
  const std::optional<SplitDocument> theirsSplit = SplitDocument::of(theirs.doc, *baseSplit);
  if (!mineSplit || !theirsSplit) return std::nullopt;
  try {
    NoteTextMerge note;
    // The title as mergeNoteItem takes it: as a text; changed two ways, theirs stays and mine goes to the top of
    // the document.
    std::optional<Json> titleQuote;
    if (std::optional<std::string> title = mergePlainText(base.title, mine.title, theirs.title)) {
      note.title = std::move(*title);
    } else {
      note.title = theirs.title;
      titleQuote = BlockMerger(localLabel).labelledQuote(Json::array({Json{{"insert", mine.title}}}));
      ++note.conflicts;
    }
    const BlockList baseList(*baseSplit);
    const BlockList mineList(*mineSplit);
    const BlockList theirsList(*theirsSplit);
    MergedList children;
    if (titleQuote) children.push_back({nullptr, 0, std::move(*titleQuote)});
    const Json baseFrame = baseSplit->frame();
    const Json mineFrame = mineSplit->frame();
    const Json theirsFrame = theirsSplit->frame();
    // Where one side's document is the result, it stays as it is but for a title quote put in.
    const SplitDocument* whole = nullptr;
    const Json* wholeFrame = nullptr;
    if (theirs.doc == base.doc) {
      whole = &*mineSplit, wholeFrame = &mineFrame;
    } else if (mine.doc == base.doc || mine.doc == theirs.doc) {
      whole = &*theirsSplit, wholeFrame = &theirsFrame;
    }
    if (whole != nullptr && children.empty()) {
      note.doc = whole->text;
      return note;
    }
    Json pageFields;
    Json doc;
    if (whole != nullptr) {
      const BlockList& list = whole == &*mineSplit ? mineList : theirsList;
      for (std::size_t i = 0; i < list.size(); ++i)
        children.push_back({&list, i, {}});
      pageFields = without((*wholeFrame)["document"], "children");
      doc = *wholeFrame;
    } else {
      BlockMerger merger(localLabel);
      MergedList merged = *merger.mergeChildren(baseList, mineList, theirsList, true);
      std::move(merged.begin(), merged.end(), std::back_inserter(children));
      note.conflicts += merger.conflicts();
      const Json& baseRoot = baseFrame["document"];
      const Json& mineRoot = mineFrame["document"];
      const Json& theirsRoot = theirsFrame["document"];
      pageFields =
          mergeFields(without(baseRoot, "children"), without(mineRoot, "children"), without(theirsRoot, "children"))
              .merged;
      doc =
          mergeFields(without(baseFrame, "document"), without(mineFrame, "document"), without(theirsFrame, "document"))
              .merged;
      doc["document"] = nullptr;
    }
    note.doc = documentText(doc, pageText(pageFields, children));
    return note;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace velmo

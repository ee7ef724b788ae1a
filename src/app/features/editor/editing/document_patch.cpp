#include "features/editor/editing/document_patch.h"

#include "core/document/document_merge_split.h"
#include "core/document/sequence_diff.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {
namespace {

// One stored block the way the editor lays it out: a block at its depth without its nested items (they follow as
// units of their own), or a table with its cells.
struct Unit {
  const DocJson* block;
  int depth;
  bool whole;
};

const DocJson& emptyObject() {
  static const DocJson empty = DocJson::object();
  return empty;
}

const DocJson* member(const DocJson& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A block's "data"; missing, null and empty read alike.
const DocJson& dataOf(const DocJson& block) {
  const DocJson* data = member(block, "data");
  return data != nullptr ? *data : emptyObject();
}

bool flatten(const DocJson& block, int depth, std::vector<Unit>& out) {
  if (!block.is_object()) return false;
  const DocJson* type = member(block, "type");
  if (type == nullptr || !type->is_string()) return false;
  const bool table = isBlockType(type->get_ref<const std::string&>(), BlockType::table);
  out.push_back({&block, depth, table});
  const DocJson* children = member(block, "children");
  if (table || children == nullptr) return true;
  if (!children->is_array()) return false;
  return std::all_of(children->begin(), children->end(),
                     [&](const DocJson& child) { return flatten(child, depth + 1, out); });
}

// The page block of a stored document and its units; none when it does not read.
std::optional<std::vector<Unit>> unitsOf(const DocJson& stored, const DocJson*& page) {
  page = stored.is_object() ? member(stored, "document") : nullptr;
  if (page == nullptr || !page->is_object()) return std::nullopt;
  std::vector<Unit> units;
  const DocJson* children = member(*page, "children");
  if (children == nullptr) return units;
  if (!children->is_array()) return std::nullopt;
  for (const DocJson& child : *children) {
    if (!flatten(child, 0, units)) return std::nullopt;
  }
  return units;
}

bool samePage(const DocJson& a, const DocJson& b) {
  const DocJson* typeA = member(a, "type");
  const DocJson* typeB = member(b, "type");
  return typeA != nullptr && typeB != nullptr && *typeA == *typeB && dataOf(a) == dataOf(b);
}

bool sameUnit(const Unit& a, const Unit& b) {
  if (a.depth != b.depth || a.whole != b.whole) return false;
  if (a.whole) return *a.block == *b.block;
  return a.block->at("type") == b.block->at("type") && dataOf(*a.block) == dataOf(*b.block);
}

Block blockOf(const Unit& unit) {
  Block block = Block::fromJson(*unit.block).value_or(Block{});
  if (!unit.whole) block.children.clear();
  return block;
}

// As the writer decides it: a block whose characters live in one QTextBlock.
bool isTextUnit(const Block& block) {
  return !block.is(BlockType::table) && !isAtomicType(block.type) &&
         (block.hasText() || (isTextType(block.type) && !block.data.contains("delta")));
}

int blockEnd(const QTextBlock& block) {
  return block.position() + block.length() - 1;
}

bool inTable(const QTextBlock& block) {
  return tableOf(block) != nullptr;
}

// Where a unit of the document is: the number of its QTextBlock, or its table.
struct Placed {
  int block = -1;
  const QTextTable* table = nullptr;
};

std::vector<Placed> placedUnits(const QTextDocument& document) {
  std::vector<Placed> placed;
  placed.reserve(static_cast<std::size_t>(document.blockCount()));
  visitFrame(
      *document.rootFrame(),
      [&](const QTextBlock& block) {
        if (!isFillerBlock(block)) placed.push_back({block.blockNumber(), nullptr});
      },
      [&](const QTextTable& table) {
        placed.push_back({-1, &table});
      });
  return placed;
}

// The edits of one patch, made from the last unit to the first so that the places of earlier units stay put. They
// make one undo step; each is closed before the next begins, because Qt finds a table just written at a position
// only once its edit is closed.
class Patcher {
public:
  // Qt lays out each closed edit from its first change to the end of the document, and everything between its
  // first and last change anew: rewrites of blocks this near share one edit, as laying out the few blocks between
  // costs less than another pass over the rest of a long document.
  static constexpr int kNearBlocks = 32;

  Patcher(QTextDocument& document, std::vector<Placed> placed) : document_(document), placed_(std::move(placed)) {}
  ~Patcher() { closeShared(); }
  Patcher(const Patcher&) = delete;
  Patcher& operator=(const Patcher&) = delete;

  template <typename Edit> void step(Edit&& edit) {
    closeShared();
    QTextCursor scope(&document_);
    open(scope);
    std::forward<Edit>(edit)();
    scope.endEditBlock();
  }

  // rewrite() in the edit of the rewrite before it when that was a block near this one.
  void rewriteNear(std::size_t at, const Unit& target) {
    const int number = placed_[at].block;
    if (!shared_ || std::abs(sharedAt_ - number) > kNearBlocks) {
      closeShared();
      open(shared_.emplace(&document_));
    }
    rewrite(at, target);
    sharedAt_ = number;
  }

  // The text unit `at` becomes `target`: its format where that differs, its characters where they differ.
  void rewrite(std::size_t at, const Unit& target) {
    const Block wanted = blockOf(target);
    const QTextBlock block = document_.findBlockByNumber(placed_[at].block);
    const QTextBlockFormat format = blockFormatFor(wanted, target.depth, true);
    if (block.blockFormat() != format) QTextCursor(block).setBlockFormat(format);
    rewriteText(placed_[at].block, wanted.text());
  }

  // `targets` go in right before unit `at` (at the end for the number of units).
  void insertBefore(std::size_t at, const std::vector<Unit>& targets) {
    if (targets.empty()) return;
    const bool tableFirst = targets.front().whole;
    QTextCursor cursor(&document_);
    bool reuse = false;
    // A block opened in place of the unit the targets go before, which pushes that unit down.
    std::optional<int> opened;
    if (at == placed_.size()) {
      const QTextBlock last = document_.lastBlock();
      reuse = isFillerBlock(last) && !inTable(last);
      cursor.setPosition(blockEnd(last));
    } else if (const QTextTable* table = placed_[at].table) {
      const QTextBlock before = document_.findBlock(table->firstPosition() - 1);
      reuse = isFillerBlock(before);
      cursor.setPosition(blockEnd(before));
    } else {
      const QTextBlock next = document_.findBlockByNumber(placed_[at].block);
      cursor.setPosition(next.position());
      cursor.insertBlock(next.blockFormat(), next.charFormat());
      opened = placed_[at].block;
      cursor.setPosition(document_.findBlockByNumber(*opened).position());
      reuse = true;
      // A table needs an untyped block before it; one the targets do not use is taken away below.
      if (tableFirst) makeFiller(document_.findBlockByNumber(*opened));
    }
    TextDocumentWriter writer(cursor, reuse);
    for (const Unit& target : targets)
      writer.write(blockOf(target), target.depth);
    if (writer.fillerPending() && opened) {
      // The untyped block behind the last written table: the unit the targets went before takes its place.
      const QTextBlock filler = writer.cursor().block();
      removeRange(filler.position(), filler.next().position());
    }
    if (opened && tableFirst) {
      const QTextBlock before = document_.findBlockByNumber(*opened);
      const QTextBlock previous = before.previous();
      if (previous.isValid() && !inTable(previous)) removeRange(blockEnd(previous), before.position());
    }
  }

  void remove(std::size_t at) {
    if (const QTextTable* table = placed_[at].table) {
      removeTable(*table);
    } else {
      removeBlock(document_.findBlockByNumber(placed_[at].block));
    }
  }

  // The QTextBlocks of unit `at` moved by `blocks` (after an insertion before it).
  void shift(std::size_t at, int blocks) {
    if (placed_[at].table == nullptr) placed_[at].block += blocks;
  }

private:
  void removeRange(int from, int to) {
    QTextCursor cursor(&document_);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }

  static void makeFiller(const QTextBlock& block) {
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
  }

  // The next block moves up into its place; where that is a table's cell, the previous block closes over it; a
  // block between two tables, or before a table at the start, stays as Qt's untyped block there.
  void removeBlock(const QTextBlock& block) {
    const QTextBlock next = block.next();
    const QTextBlock previous = block.previous();
    if (next.isValid() && !inTable(next)) {
      removeRange(block.position(), next.position());
    } else if (previous.isValid() && !inTable(previous)) {
      removeRange(blockEnd(previous), blockEnd(block));
    } else {
      makeFiller(block);
    }
  }

  // Taking out a table joins the blocks before and after it; an untyped one after it is made first, so that the
  // block after keeps its text and format. An untyped block before it with nothing to stand for goes too.
  void removeTable(const QTextTable& table) {
    const QTextBlock after = document_.findBlock(table.lastPosition() + 1);
    if (!isFillerBlock(after)) {
      QTextCursor open(&document_);
      open.setPosition(after.position());
      open.insertBlock(after.blockFormat(), after.charFormat());
      makeFiller(document_.findBlock(table.lastPosition() + 1));
    }
    const int before = document_.findBlock(table.firstPosition() - 1).blockNumber();
    removeRange(table.firstPosition() - 1, table.lastPosition() + 1);
    const QTextBlock joined = document_.findBlockByNumber(before);
    const QTextBlock next = joined.next();
    if (isFillerBlock(joined) && next.isValid() && !inTable(next)) removeRange(joined.position(), next.position());
  }

  // Replaces the characters of the block that differ from `runs`, then gives every run its style.
  void rewriteText(int number, const Delta& runs) {
    const QString now = document_.findBlockByNumber(number).text();
    QString wanted = QString::fromStdString(deltaText(runs));
    wanted.replace(QLatin1Char('\n'), QChar(kLineSeparator));
    qsizetype head = 0;
    while (head < now.size() && head < wanted.size() && now[head] == wanted[head])
      ++head;
    qsizetype tail = 0;
    while (tail < now.size() - head && tail < wanted.size() - head &&
           now[now.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
      ++tail;
    const int start = document_.findBlockByNumber(number).position();
    QTextCursor cursor(&document_);
    if (now != wanted) {
      cursor.setPosition(start + static_cast<int>(head));
      cursor.setPosition(start + static_cast<int>(now.size() - tail), QTextCursor::KeepAnchor);
      cursor.insertText(wanted.mid(head, wanted.size() - head - tail));
    }
    int at = start;
    for (const TextRun& run : runs) {
      const int length = static_cast<int>(QString::fromStdString(run.text).size());
      cursor.setPosition(at);
      cursor.setPosition(at + length, QTextCursor::KeepAnchor);
      cursor.setCharFormat(charFormatFor(run.attributes));
      at += length;
    }
  }

  void open(QTextCursor& scope) {
    if (stepped_) {
      scope.joinPreviousEditBlock();
    } else {
      scope.beginEditBlock();
    }
    stepped_ = true;
  }

  void closeShared() {
    if (!shared_) return;
    shared_->endEditBlock();
    shared_.reset();
  }

  QTextDocument& document_;
  std::vector<Placed> placed_;
  bool stepped_ = false;
  // The edit kept open for rewrites near each other, and the block last rewritten in it.
  std::optional<QTextCursor> shared_;
  int sharedAt_ = 0;
};

} // namespace

namespace {

// Brings the units placed from `offset` on, which show `from`, to `to`: the units are matched by a diff, and the
// stretches between matched ones are changed from the last to the first.
void patchUnits(Patcher& patcher, const QTextDocument& document, const std::vector<Unit>& from,
                const std::vector<Unit>& to, std::size_t offset) {
  const auto pairs =
      commonSubsequence(from.size(), to.size(), [&](std::size_t a, std::size_t b) { return sameUnit(from[a], to[b]); });
  if (pairs.size() == from.size() && pairs.size() == to.size()) return;

  // The stretches between matched units, from the last: shown [a, b) becomes target [c, d).
  struct Stretch {
    std::size_t a, b, c, d;
  };
  std::vector<Stretch> stretches;
  std::size_t a = 0;
  std::size_t c = 0;
  for (std::size_t k = 0; k <= pairs.size(); ++k) {
    const std::size_t b = k < pairs.size() ? pairs[k].first : from.size();
    const std::size_t d = k < pairs.size() ? pairs[k].second : to.size();
    if (b > a || d > c) stretches.push_back({a, b, c, d});
    a = b + 1;
    c = d + 1;
  }

  for (auto stretch = stretches.rbegin(); stretch != stretches.rend(); ++stretch) {
    const std::size_t common = std::min(stretch->b - stretch->a, stretch->d - stretch->c);
    if (stretch->d - stretch->c > common) {
      const std::vector<Unit> added(to.begin() + static_cast<long>(stretch->c + common),
                                    to.begin() + static_cast<long>(stretch->d));
      patcher.step([&] { patcher.insertBefore(offset + stretch->b, added); });
    }
    for (std::size_t k = stretch->b; k > stretch->a + common; --k)
      patcher.step([&] { patcher.remove(offset + k - 1); });
    for (std::size_t k = common; k > 0; --k) {
      const std::size_t at = stretch->a + k - 1;
      const Unit& wanted = to[stretch->c + k - 1];
      if (isTextUnit(blockOf(from[at])) && isTextUnit(blockOf(wanted))) {
        patcher.rewriteNear(offset + at, wanted);
        continue;
      }
      const int blocks = document.blockCount();
      patcher.step([&] { patcher.insertBefore(offset + at, {wanted}); });
      patcher.shift(offset + at, document.blockCount() - blocks);
      patcher.step([&] { patcher.remove(offset + at); });
    }
  }
}

std::optional<std::vector<Unit>> unitsOfBlocks(const std::vector<DocJson>& blocks) {
  std::vector<Unit> units;
  for (const DocJson& block : blocks)
    if (!flatten(block, 0, units)) return std::nullopt;
  return units;
}

} // namespace

bool patchDocument(QTextDocument& document, const DocJson& shown, const DocJson& target) {
  const DocJson* shownPage = nullptr;
  const DocJson* targetPage = nullptr;
  const std::optional<std::vector<Unit>> from = unitsOf(shown, shownPage);
  const std::optional<std::vector<Unit>> to = unitsOf(target, targetPage);
  if (!from || !to || to->empty() || !samePage(*shownPage, *targetPage)) return false;
  std::vector<Placed> placed = placedUnits(document);
  if (placed.size() != from->size()) return false;
  Patcher patcher(document, std::move(placed));
  patchUnits(patcher, document, *from, *to, 0);
  return true;
}

bool patchDocumentText(QTextDocument& document, std::string_view shown, std::string_view target) {
  const std::optional<SplitDocument> from = SplitDocument::of(shown);
  const std::optional<SplitDocument> to = from ? SplitDocument::of(target, *from) : SplitDocument::of(target);
  try {
    if (!from || !to) return patchDocument(document, DocJson::parse(shown), DocJson::parse(target));
    if (to->blocks.empty() || !samePage(from->frame().at("document"), to->frame().at("document"))) return false;
  } catch (const std::exception&) {
    return false;
  }
  // Where the first unit of each top-level block is placed: after the units of the blocks before it.
  std::vector<std::size_t> firstUnit(from->blocks.size() + 1, 0);
  for (std::size_t i = 0; i < from->blocks.size(); ++i)
    firstUnit[i + 1] = firstUnit[i] + static_cast<std::size_t>(from->units[i]);
  std::vector<Placed> placed = placedUnits(document);
  if (placed.size() != firstUnit.back()) return false;

  // Top-level blocks with equal texts show alike; only the stretches between them are read, and patched from the
  // last to the first.
  const auto pairs = commonSubsequence(from->blocks.size(), to->blocks.size(), [&](std::size_t a, std::size_t b) {
    return from->hashes[a] == to->hashes[b] && from->blocks[a] == to->blocks[b];
  });
  struct Stretch {
    std::vector<DocJson> shown, target; // the units point into these
    std::vector<Unit> from, to;
    std::size_t offset;
  };
  std::vector<Stretch> stretches;
  std::size_t a = 0;
  std::size_t c = 0;
  for (std::size_t k = 0; k <= pairs.size(); ++k) {
    const std::size_t b = k < pairs.size() ? pairs[k].first : from->blocks.size();
    const std::size_t d = k < pairs.size() ? pairs[k].second : to->blocks.size();
    if (b > a || d > c) {
      Stretch& stretch = stretches.emplace_back();
      stretch.offset = firstUnit[a];
      try {
        for (std::size_t i = a; i < b; ++i)
          stretch.shown.push_back(from->block(i));
        for (std::size_t i = c; i < d; ++i)
          stretch.target.push_back(to->block(i));
      } catch (const std::exception&) {
        return false;
      }
    }
    a = b + 1;
    c = d + 1;
  }
  for (Stretch& stretch : stretches) {
    const std::optional<std::vector<Unit>> shownUnits = unitsOfBlocks(stretch.shown);
    const std::optional<std::vector<Unit>> targetUnits = unitsOfBlocks(stretch.target);
    if (!shownUnits || !targetUnits) return false;
    stretch.from = *shownUnits;
    stretch.to = *targetUnits;
  }
  Patcher patcher(document, std::move(placed));
  for (auto stretch = stretches.rbegin(); stretch != stretches.rend(); ++stretch)
    patchUnits(patcher, document, stretch->from, stretch->to, stretch->offset);
  return true;
}

} // namespace velmo

#pragma once

#include "core/document/note_document.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo {

// The inline styles a reader has met around a piece of text, as the run attributes the editor stores.
struct TextMarks {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool code = false;
  std::optional<std::string> href;

  DocJson attributes() const;
};

// The runs without white space at both ends, empty runs dropped and equal neighbours merged.
Delta trimmedRuns(Delta runs);

// A table of the editor's shape from rows of cell texts: as many columns as the longest row, cells column by
// column, a short row's missing cells empty.
Block tableOfRows(const std::vector<std::vector<Delta>>& rows);

// The largest table a reader makes; a bigger one is kept as lines of text.
inline constexpr std::size_t kMaxImportedTableCells = 10'000;

} // namespace velmo

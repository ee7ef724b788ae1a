/*
 * Gives the import readers their shared pieces: run attributes from inline marks, runs cleaned at
 * both ends, and a table block built from rows of runs.
 */
#include "core/import/imported_blocks.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"

#include <algorithm>

namespace velmo {

// Marks that are off are left out instead of stored as false, so plain text gets an empty object.
DocJson TextMarks::attributes() const {
  DocJson out = DocJson::object();
  if (bold) out["bold"] = true;
  if (italic) out["italic"] = true;
  if (underline) out["underline"] = true;
  if (strike) out["strikethrough"] = true;
  if (code) out["code"] = true;
  if (href) out["href"] = *href;
  return out;
}

Delta trimmedRuns(Delta runs) {
  runs = normalizedDelta(runs);
  while (!runs.empty()) {
    std::string& first = runs.front().text;
    // For a run of spaces alone the search gives npos, which min turns into the run's size; the
    // run is emptied and dropped, and trimming goes on in the next one.
    first.erase(0, std::min(first.find_first_not_of(' '), first.size()));
    if (!first.empty()) break;
    runs.erase(runs.begin());
  }
  while (!runs.empty()) {
    std::string& last = runs.back().text;
    // With no other character found, npos + 1 wraps to 0 and the whole run is erased.
    last.erase(std::min(last.find_last_not_of(' ') + 1, last.size()));
    if (!last.empty()) break;
    runs.pop_back();
  }
  return runs;
}

Block tableOfRows(const std::vector<std::vector<Delta>>& rows) {
  std::size_t cols = 0;
  for (const auto& row : rows)
    cols = std::max(cols, row.size());
  Block table = tableNode();
  table.children.clear();
  table.data["colsLen"] = static_cast<std::int64_t>(cols);
  table.data["rowsLen"] = static_cast<std::int64_t>(rows.size());
  // The column loop is the outer one: two columns and three rows give the cells (0,0), (0,1),
  // (0,2), (1,0) and so on, written as column, row.
  for (std::size_t col = 0; col < cols; ++col) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
      Block paragraph = paragraphNode();
      if (col < rows[row].size()) paragraph.setText(rows[row][col]);
      Block cell{std::string(blockTypeName(BlockType::tableCell)), {}, DocJson::object()};
      cell.children.push_back(std::move(paragraph));
      cell.data["colPosition"] = static_cast<std::int64_t>(col);
      cell.data["rowPosition"] = static_cast<std::int64_t>(row);
      table.children.push_back(std::move(cell));
    }
  }
  return table;
}

} // namespace velmo

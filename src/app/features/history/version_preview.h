#pragma once

#include "core/document/document_diff.h"

#include <QWidget>
#include <optional>

class QTextDocument;

namespace velmo {

class BlockEditor;

// A version of a note, read-only, with what tells it from the current text marked: blocks and words only in the
// version on green, those only in the current text struck through on red.
class VersionPreview : public QWidget {
  Q_OBJECT

public:
  explicit VersionPreview(QWidget* parent = nullptr);

  // Shows `version` against `current` (stored documents). False, and an empty page, when one does not read.
  bool compare(const Json& current, const Json& version);
  BlockEditor* body() const { return body_; }
  // The figures of the last comparison shown.
  const std::optional<DocumentDiff>& diff() const { return diff_; }
  void setPageMargin(int margin);

  // Gives the marked parts of a document made from a compared one their look.
  static void paintMarks(QTextDocument& document);

private:
  BlockEditor* makeBody();

  int pageMargin_ = 24;
  BlockEditor* body_;
  std::optional<DocumentDiff> diff_;
};

} // namespace velmo

#include "features/history/version_preview.h"

#include "core/document/block_nodes.h"
#include "core/document/note_document.h"
#include "core/theme/velmo_colors.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/editor_style.h"
#include "features/editor/qtext/block_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <memory>

namespace velmo {
namespace {

const QString kAddedMark = QStringLiteral("\"%1\":\"%2\"").arg(QLatin1String(kDiffMarkKey), QLatin1String(kDiffAdded));
const QString kRemovedMark =
    QStringLiteral("\"%1\":\"%2\"").arg(QLatin1String(kDiffMarkKey), QLatin1String(kDiffRemoved));

enum class Side { none, added, removed };

Side sideIn(const QString& storedJson) {
  if (storedJson.contains(kAddedMark)) return Side::added;
  if (storedJson.contains(kRemovedMark)) return Side::removed;
  return Side::none;
}

QTextCharFormat markFormat(Side side) {
  QTextCharFormat format;
  if (side == Side::added) {
    format.setBackground(colors::withOpacity(colors::kSuccess, 0.22));
  } else {
    format.setBackground(colors::withOpacity(colors::kDanger, 0.22));
    format.setFontStrikeOut(true);
    format.setForeground(colors::argb(colors::kTextSecondary));
  }
  return format;
}

} // namespace

VersionPreview::VersionPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("history-preview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  body_ = makeBody();
  column->addWidget(body_);
}

BlockEditor* VersionPreview::makeBody() {
  auto* body = new BlockEditor(this);
  body->setObjectName(QStringLiteral("history-preview-body"));
  body->setEditable(false);
  body->setEditorStyle(buildEditorStyle(pageMargin_));
  return body;
}

void VersionPreview::setPageMargin(int margin) {
  pageMargin_ = margin;
  body_->setEditorStyle(buildEditorStyle(margin));
}

bool VersionPreview::compare(const Json& current, const Json& version) {
  diff_ = diffDocuments(current, version);
  std::optional<NoteDocument> shown = diff_ ? NoteDocument::fromJson(std::move(diff_->doc)) : std::nullopt;
  if (diff_) diff_->doc = nullptr;
  // A new page for each version, filled before it is shown: refilling a page on screen lays the whole of a long
  // note out at once, where a new one lays out what is in sight and the rest later. The old one goes afterwards.
  BlockEditor* fresh = makeBody();
  fresh->hide();
  fresh->setContent(shown ? *shown : emptyNoteDocument());
  // Without a page size the layout waits, so marking a long note does not lay it out once per mark.
  QTextDocument& document = *fresh->document();
  const QSizeF page = document.pageSize();
  document.setPageSize(QSizeF(0, 0));
  paintMarks(document);
  document.setPageSize(page);
  // The layout hands back the item that held the old body; it is ours to delete.
  const std::unique_ptr<QLayoutItem> replaced(layout()->replaceWidget(body_, fresh));
  body_->hide();
  body_->deleteLater();
  body_ = fresh;
  body_->show();
  return shown.has_value();
}

void VersionPreview::paintMarks(QTextDocument& document) {
  // Gathered first: changing formats while walking the fragments would change the fragments walked.
  struct Range {
    int start, end;
    Side side;
    bool wholeBlock;
  };
  std::vector<Range> ranges;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const Side whole = sideIn(block.blockFormat().stringProperty(blockprop::kData));
    if (whole != Side::none) {
      ranges.push_back({block.position(), block.position() + std::max(0, block.length() - 1), whole, true});
      continue;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const Side side = sideIn(fragment.charFormat().stringProperty(blockprop::kRunAttributes));
      if (side != Side::none)
        ranges.push_back({fragment.position(), fragment.position() + fragment.length(), side, false});
    }
  }
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const Range& range : ranges) {
    cursor.setPosition(range.start);
    cursor.setPosition(range.end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(markFormat(range.side));
    if (range.wholeBlock) {
      QTextBlockFormat line;
      line.setBackground(colors::withOpacity(range.side == Side::added ? colors::kSuccess : colors::kDanger, 0.10));
      cursor.mergeBlockFormat(line);
    }
  }
  cursor.endEditBlock();
}

} // namespace velmo

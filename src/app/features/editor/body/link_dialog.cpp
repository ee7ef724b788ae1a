/*
 * Reads, asks for and writes the link of a text selection. editLink() ties the steps together: it
 * keeps a cursor on the selection, looks up the present link, waits for the dialog's answer and
 * applies it through that cursor. currentLink() and applyLink() work on a bare cursor, so they
 * need neither the dialog nor the editor. A link lives in the character format of each run, which
 * is why both walk over text fragments.
 */
#include "features/editor/body/link_dialog.h"

#include "core/document/link_url.h"
#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

namespace velmo {
namespace {

constexpr int kDialogWidth = 440;

// Builds the dialog's content and reports through `close` in three ways: Done and Enter send the
// field's text, Remove sends an empty string, and Cancel dismisses without an answer. Remove is
// offered only when there is a link already.
QWidget* linkContent(VDialogCloser<QString> close, const std::optional<QString>& current) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("link-dialog"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title =
      new StyledLabel(velmo::tr(QStringLiteral("Ссылка"), QStringLiteral("Link")), TextStyles::title(), content);
  markDialogTitle(title);
  column->addWidget(title);
  column->addSpacing(16);

  auto* field = new QLineEdit(current.value_or(QString()), content);
  field->setObjectName(QStringLiteral("link-dialog-field"));
  field->setAccessibleName(velmo::tr(QStringLiteral("Адрес ссылки"), QStringLiteral("Link address")));
  field->setPlaceholderText(QStringLiteral("https://"));
  QPalette palette = field->palette();
  palette.setColor(QPalette::PlaceholderText, colors::argb(colors::kHint));
  field->setPalette(palette);
  field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  field->setMinimumHeight(42);
  column->addWidget(field);
  column->addSpacing(24);

  // Shared by Enter and the Done button. The field is read when this runs, so it sends what was
  // typed last.
  const auto done = [close, field] { close(field->text()); };
  QObject::connect(field, &QLineEdit::returnPressed, content, done);

  auto* buttons = new RightFlowLayout(8);
  if (current) {
    auto* remove = new VButton(
        velmo::tr(QStringLiteral("Убрать ссылку"), QStringLiteral("Remove link")), [close] { close(QString()); },
        VButtonKind::ghost, content);
    remove->setObjectName(QStringLiteral("link-dialog-remove"));
    buttons->addWidget(remove);
  }
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [close] { close.dismiss(); }, VButtonKind::ghost,
      content);
  cancel->setObjectName(QStringLiteral("link-dialog-cancel"));
  buttons->addWidget(cancel);
  auto* ok =
      new VButton(velmo::tr(QStringLiteral("Готово"), QStringLiteral("Done")), done, VButtonKind::primary, content);
  ok->setObjectName(QStringLiteral("link-dialog-done"));
  buttons->addWidget(ok);
  column->addLayout(buttons);

  // The overlay focuses its first control when it opens; the field must win.
  QTimer::singleShot(0, field, [field] {
    // Runs from the event loop, after the opening is over. The timer is bound to the field and is
    // dropped if the field is destroyed first.
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  });
  return content;
}

// A stretch of text and the format it is to get. Positions count from the start of the document,
// and `to` is exclusive.
struct Range {
  int from;
  int to;
  QTextCharFormat format;
};

} // namespace

std::optional<QString> currentLink(const QTextCursor& cursor) {
  if (cursor.isNull()) return std::nullopt;
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextBlock block = cursor.document()->findBlock(start);
  // A selection that only reaches the start of the next block already counts as spanning two
  // blocks.
  if (!block.isValid() || cursor.document()->findBlock(end) != block) return std::nullopt;
  const bool collapsed = start == end;
  // For a run at 5 to 9, a caret at 7 is inside but one at 5 or 9 is not. A selection from 8 to 12
  // overlaps it, one from 9 to 12 only touches it.
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const int from = fragment.position();
    const int to = from + fragment.length();
    const bool overlaps = collapsed ? (from < start && start < to) : (from < end && start < to);
    const QTextCharFormat format = fragment.charFormat();
    if (overlaps && format.isAnchor() && !format.anchorHref().isEmpty()) return format.anchorHref();
  }
  return std::nullopt;
}

void applyLink(QTextCursor& cursor, const std::optional<QString>& address) {
  if (cursor.isNull()) return;
  if (!cursor.hasSelection()) {
    if (!address) return;
    // The caret may stand in another link, so its format is stripped of link properties before it
    // serves as the format for what follows.
    QTextCharFormat plain = cursor.charFormat();
    plain.setAnchor(false);
    plain.clearProperty(QTextFormat::AnchorHref);
    QTextCharFormat linked = plain;
    linked.setAnchor(true);
    linked.setAnchorHref(*address);
    cursor.insertText(*address, linked);
    // Text typed after the link is not part of it.
    cursor.setCharFormat(plain);
    return;
  }
  QTextDocument& document = *cursor.document();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  // Collected first: changing a run's format splits and merges fragments under an iterator.
  std::vector<Range> ranges;
  // A block that starts exactly at `end` is left out, as none of its text is selected.
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
    if (isAtomicBlock(block)) continue;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Cuts the run to the selection: a run at 10 to 20 with 15 to 30 selected gives 15 to 20.
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to) continue;
      // Starts from the run's own format, so bold, code and the like survive the change.
      QTextCharFormat format = fragment.charFormat();
      // Pictures and other inline objects keep their format untouched.
      if (format.isImageFormat() || format.objectType() != QTextFormat::NoObject) continue;
      if (address) {
        format.setAnchor(true);
        format.setAnchorHref(*address);
      } else {
        format.setAnchor(false);
        format.clearProperty(QTextFormat::AnchorHref);
      }
      ranges.push_back({from, to, format});
    }
  }
  // Without this, a selection holding no plain text would open an edit block for nothing.
  if (ranges.empty()) return;
  cursor.beginEditBlock();
  // Changing formats moves no text, so the positions collected earlier stay right throughout the
  // loop.
  for (const Range& range : ranges) {
    QTextCursor part(&document);
    part.setPosition(range.from);
    part.setPosition(range.to, QTextCursor::KeepAnchor);
    part.setCharFormat(range.format);
  }
  cursor.endEditBlock();
}

// A coroutine: the `editor` reference may be dead once the dialog has closed, so after the
// co_await only `guard` is used.
QCoro::Task<> editLink(QWidget* context, BlockEditor& editor) {
  if (!editor.isEditable()) co_return;
  const QPointer<BlockEditor> guard(&editor);
  // Tracks edits made meanwhile (a sync reload), so the change lands where the selection was.
  QTextCursor selection = editor.textCursor();
  const std::optional<QString> current = currentLink(selection);
  VDialogOptions options;
  options.width = kDialogWidth;
  // A named builder: GCC destroys non-trivial temporaries inside a co_await expression twice.
  std::function<QWidget*(VDialogCloser<QString>)> builder = [current](VDialogCloser<QString> close) {
    return linkContent(close, current);
  };
  const std::optional<QString> answer = co_await showVDialog<QString>(context, std::move(builder), options);
  // Stops when the editor is gone, the dialog was dismissed, or the editor now shows another
  // document, to which the kept cursor does not belong.
  if (!guard || !answer || selection.document() != guard->document()) co_return;
  applyLink(selection, normalizeUrl(*answer));
  guard->setTextCursor(selection);
  guard->setFocus(Qt::OtherFocusReason);
}

} // namespace velmo

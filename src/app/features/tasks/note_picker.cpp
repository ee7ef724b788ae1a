/*
 * Lets the user pick one note from a searchable list and reports its id, or none on cancel. The
 * notes are read from the session once, when the picker is built, and searches only filter that
 * list. Typed text goes through setSearch to the search runner, whose finished signal brings back
 * matching ids, and show then refills the model in the order of the stored list. A click or Return
 * ends in choose, which calls done_, and pickNote turns that callback into the result of a dialog.
 */
#include "features/tasks/note_picker.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/state/search_runner.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/kit_paint.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velmo {

using colors::argb;

namespace {

constexpr int kRowHeight = 44;
constexpr int kPickerWidth = 460;
constexpr int kIdRole = Qt::UserRole + 1;

// One note per row: a note icon and the title on one line.
class NoteRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // One pixel less above and below makes the highlight 42 high in a row of 44 and leaves a gap
    // of 2 between neighbours.
    const QRect row = option.rect.adjusted(0, 1, 0, -1);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
      p->setPen(Qt::NoPen);
      // Selection wins over hover when a row has both states.
      p->setBrush(argb((option.state & QStyle::State_Selected) ? 0x14FFFFFF : colors::kHover));
      p->drawRoundedRect(QRectF(row), 10, 10);
    }
    kit::drawRowFocusRing(*p, option, QRectF(row), 10);
    kit::drawIcon(*p, icons::kNote, QRectF(row.left() + 10, row.center().y() - 9, 18, 18), argb(colors::kTextMuted),
                  18);
    const QFont font = TextStyles::body().font;
    p->setFont(font);
    p->setPen(argb(colors::kText));
    // The 40 on the left are the inset of 10, the icon's 18 and a gap of 12. The title is then cut
    // with an ellipsis to the width that remains.
    const QRect text = row.adjusted(40, 0, -10, 0);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->restore();
  }
};

} // namespace

NotePicker::NotePicker(NotesSession& session, std::function<void(std::optional<QString>)> done, QWidget* parent)
    : QWidget(parent), session_(session), done_(std::move(done)), finder_(session.notePickerSearch(this)),
      model_(new QStandardItemModel(this)) {
  setObjectName(QStringLiteral("note-picker"));
  NoteQuery everyNote;
  everyNote.all = true;
  // Kept for the life of the picker, so a note added to the session meanwhile does not appear,
  // even if a search finds it.
  notes_ = session_.notes(everyNote);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(markDialogTitle(new StyledLabel(
      velmo::tr(QStringLiteral("Связать с заметкой"), QStringLiteral("Link to a note")), TextStyles::title(), this)));
  field_ = new VSearchField([this](const QString& text) { setSearch(text); },
                            velmo::tr(QStringLiteral("Найти заметку"), QStringLiteral("Find a note")));
  field_->setParent(this);
  field_->setObjectName(QStringLiteral("note-picker-search"));
  // The filter lets Return and Down act on the list while the keyboard stays in the search field.
  field_->installEventFilter(this);
  column->addWidget(field_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("note-picker-list"));
  list_->setAccessibleName(velmo::tr(QStringLiteral("Заметки"), QStringLiteral("Notes")));
  list_->setModel(model_);
  // A view does not take ownership of its delegate, so the list is also made its parent.
  list_->setItemDelegate(new NoteRowDelegate(list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  // Holds because the delegate gives the same height for each row; a delegate with varying heights
  // would need this off.
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  list_->setMinimumHeight(kRowHeight * 3);
  // Seven rows of 44 make 308 pixels. The fixed height keeps the dialog from changing size with
  // the number of matches, and longer lists scroll.
  list_->setFixedHeight(kRowHeight * 7);
  list_->installEventFilter(this);
  connect(list_, &QListView::clicked, this, &NotePicker::choose);
  column->addWidget(list_);

  empty_ = new QLabel(velmo::tr(QStringLiteral("Заметок не найдено."), QStringLiteral("No notes found.")), this);
  empty_->setObjectName(QStringLiteral("note-picker-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFont(TextStyles::body().font);
  empty_->setStyleSheet(QStringLiteral("color: rgba(245,230,234,153);"));
  empty_->setMinimumHeight(kRowHeight * 2);
  column->addWidget(empty_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [this] { done_(std::nullopt); },
      VButtonKind::ghost, this);
  cancel->setObjectName(QStringLiteral("note-picker-cancel"));
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  // The signal carries the text it was started with, so shownSearch_ names the search the list
  // reflects, while search_ already holds what was typed last.
  connect(finder_, &SearchRunner::finished, this, [this](const QString& text, const SearchResult& found) {
    QSet<QString> ids;
    ids.reserve(found.notes.size());
    for (const NoteHit& hit : found.notes)
      ids.insert(hit.id);
    shownSearch_ = text;
    show(ids);
  });
  // Has to follow the creation of list_ and empty_, because show switches the visibility of both.
  show(std::nullopt);
}

void NotePicker::setSearch(const QString& text) {
  search_ = text;
  // Text of spaces only counts as no search and brings back the whole list at once, without the
  // runner. Other text is passed on untrimmed.
  if (text.trimmed().isEmpty()) {
    shownSearch_ = text;
    show(std::nullopt);
  } else {
    finder_->start(text);
  }
}

// No set and an empty set differ: none means no filter and lists the stored notes, while an empty
// set matches nothing and brings up the empty message.
void NotePicker::show(const std::optional<QSet<QString>>& ids) {
  model_->clear();
  const QString untitled = velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled"));
  for (const NoteSummary& note : notes_) {
    if (ids && !ids->contains(note.id)) continue;
    auto* item = new QStandardItem(note.title.trimmed().isEmpty() ? untitled : note.title);
    item->setData(note.id, kIdRole);
    item->setEditable(false);
    model_->appendRow(item);
  }
  const bool empty = model_->rowCount() == 0;
  list_->setVisible(!empty);
  empty_->setVisible(empty);
  // The first row becomes current, so Return straight after typing takes the top match.
  if (!empty) list_->setCurrentIndex(model_->index(0, 0));
}

QStringList NotePicker::listedIds() const {
  QStringList ids;
  for (int row = 0; row < model_->rowCount(); ++row)
    ids << model_->index(row, 0).data(kIdRole).toString();
  return ids;
}

void NotePicker::choose(const QModelIndex& index) {
  // The index is invalid when the list has no current row, and then nothing is reported.
  if (index.isValid()) done_(index.data(kIdRole).toString());
}

// Serves both the field and the list. With no matches the list is hidden, so Return passes through
// unhandled. Down is taken only from the field; inside the list it reaches the view and moves the
// current row.
bool NotePicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->isVisible()) {
      choose(list_->currentIndex());
      return true;
    }
    if (watched == field_ && key == Qt::Key_Down && list_->isVisible()) {
      list_->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> pickNote(QWidget* context, NotesSession& session) {
  // The session is held by reference across the wait, so it must stay alive until the dialog has
  // closed.
  auto builder = [&session](VDialogCloser<QString> close) -> QWidget* {
    // Translates the picker's single callback into the closer's two ways out: an id completes the
    // dialog with a value, none dismisses it.
    return new NotePicker(session, [close](std::optional<QString> id) {
      if (id) {
        close(*id);
      } else {
        close.dismiss();
      }
    });
  };
  VDialogOptions options;
  options.width = kPickerWidth;
  co_return co_await showVDialog<QString>(context, builder, options);
}

} // namespace velmo

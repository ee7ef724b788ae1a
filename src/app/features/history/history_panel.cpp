/*
 * Shows the versions kept of one note, compares the chosen one with the current text, and lets the
 * user restore or copy it. The session's changed signal drives refresh(), which refills the list;
 * the list's chosen signal drives showVersion(), which fills the preview and gives the two buttons
 * their actions. Restoring and copying ask the list for the chosen id at the moment of the click.
 * The panel does not close itself: it emits closeRequested and leaves the rest to its owner.
 */
#include "features/history/history_panel.h"

#include "core/document/document_text.h"
#include "core/l10n/l10n.h"
#include "core/state/note_history.h"
#include "core/state/notes_session.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_empty_state.h"
#include "core/ui/v_format.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_toast.h"
#include "features/history/version_list.h"
#include "features/history/version_preview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velmo {
namespace {

constexpr int kListWidth = 300;

// The line has no parent yet; the caller must put it into a layout, whose widget then owns it.
QWidget* hairline(Qt::Orientation orientation) {
  auto* line = new QWidget;
  if (orientation == Qt::Vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  line->setStyleSheet(QStringLiteral("background: %1;").arg(colors::argb(colors::kDivider).name(QColor::HexArgb)));
  return line;
}

} // namespace

HistoryPanel::HistoryPanel(NotesSession& session, QString noteId, HistoryPlacement placement, QWidget* parent)
    : QWidget(parent), session_(session), noteId_(std::move(noteId)), stack_(new QStackedLayout),
      list_(new VersionList), preview_(new VersionPreview),
      versionInfo_(new StyledLabel(QString(), TextStyles::caption())),
      versionTitle_(new StyledLabel(QString(), TextStyles::title())) {
  setObjectName(QStringLiteral("history-panel"));
  // No Tab stop of its own: Escape reaches it from the control inside that has the focus.
  setFocusPolicy(Qt::NoFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader(placement));
  column->addWidget(hairline(Qt::Horizontal));
  column->addLayout(stack_, 1);

  auto* versions = new QWidget;
  QBoxLayout* body = nullptr;
  if (placement == HistoryPlacement::side) {
    body = new QHBoxLayout(versions);
    body->addWidget(buildPreviewColumn(), 1);
    body->addWidget(hairline(Qt::Vertical));
    list_->setFixedWidth(kListWidth);
    body->addWidget(list_);
  } else {
    body = new QVBoxLayout(versions);
    body->addWidget(list_, 2);
    body->addWidget(hairline(Qt::Horizontal));
    body->addWidget(buildPreviewColumn(), 3);
    preview_->setPageMargin(16);
  }
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  // refresh() picks the page by its index, so the order of the two addWidget() calls is fixed: 0
  // is the versions, 1 the empty state.
  stack_->addWidget(versions);
  auto* empty = new VEmptyState(
      icons::kHistory, velmo::tr(QStringLiteral("Версий пока нет"), QStringLiteral("No versions yet")),
      velmo::tr(QStringLiteral("Они появляются, пока вы редактируете заметку, и перед каждым её изменением с другого "
                               "устройства."),
                QStringLiteral("They appear as you edit the note, and before every change made to it on another "
                               "device.")));
  empty->setObjectName(QStringLiteral("history-empty"));
  stack_->addWidget(empty);

  connect(list_, &VersionList::chosen, this, &HistoryPanel::showVersion);
  connect(list_, &VersionList::restoreRequested, this,
          [this] { launchDetached(QStringLiteral("HistoryPanel::restoreChosen"), restoreChosen()); });
  connect(&session_, &NotesSession::changed, this, &HistoryPanel::refresh);
  // Runs after the connections, so that a choice the list may announce while it is being filled
  // already reaches showVersion().
  refresh();
}

QWidget* HistoryPanel::buildHeader(HistoryPlacement placement) {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(8);
  auto* close = new VIconButton(
      placement == HistoryPlacement::page ? icons::kArrowBack : icons::kClose,
      placement == HistoryPlacement::page ? velmo::tr(QStringLiteral("Назад"), QStringLiteral("Back"))
                                          : velmo::tr(QStringLiteral("Закрыть"), QStringLiteral("Close")),
      [this] { emit closeRequested(); }, 34, header);
  close->setObjectName(QStringLiteral("history-close"));
  auto* title =
      new StyledLabel(velmo::tr(QStringLiteral("Версии"), QStringLiteral("History")), TextStyles::title(), header);
  // The one button goes before the title on a page and behind the stretch, at the far end, in a
  // side panel.
  if (placement == HistoryPlacement::page) row->addWidget(close);
  row->addWidget(title);
  row->addStretch(1);
  if (placement == HistoryPlacement::side) row->addWidget(close);
  return header;
}

QWidget* HistoryPanel::buildPreviewColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* top = new QWidget(column);
  auto* details = new QVBoxLayout(top);
  details->setContentsMargins(24, 14, 16, 10);
  details->setSpacing(4);
  versionInfo_->setObjectName(QStringLiteral("history-version-info"));
  versionTitle_->setObjectName(QStringLiteral("history-version-title"));
  versionTitle_->setWordWrap(true);
  details->addWidget(versionInfo_);
  details->addWidget(versionTitle_);
  auto* legend = new StyledLabel(
      velmo::tr(QStringLiteral("Зелёным — то, чего нет в текущем тексте, красным — то, чего нет в этой версии"),
                QStringLiteral("Green: not in the current text. Red: not in this version")),
      TextStyles::caption(), top);
  legend->setWordWrap(true);
  details->addWidget(legend);
  // Kept in actions_ as well, because resizeEvent() turns the row into a column when the buttons
  // do not fit.
  auto* actions = actions_ = new QBoxLayout(QBoxLayout::LeftToRight);
  actions->setSpacing(8);
  restore_ = new VButton(velmo::tr(QStringLiteral("Восстановить эту версию"), QStringLiteral("Restore this version")),
                         [this] { launchDetached(QStringLiteral("HistoryPanel::restoreChosen"), restoreChosen()); });
  restore_->setIcon(icons::kRestore).setCompact(true);
  restore_->setObjectName(QStringLiteral("history-restore"));
  copy_ = new VButton(
      velmo::tr(QStringLiteral("Копировать текст"), QStringLiteral("Copy text")), [this] { copyChosen(); },
      VButtonKind::glass);
  copy_->setIcon(icons::kContentCopy).setCompact(true);
  copy_->setObjectName(QStringLiteral("history-copy"));
  actions->addWidget(restore_);
  actions->addWidget(copy_);
  actions->addStretch(1);
  details->addSpacing(6);
  details->addLayout(actions);
  layout->addWidget(top);
  layout->addWidget(preview_, 1);
  return column;
}

void HistoryPanel::refresh() {
  // The signal can arrive without the count having moved since the last pass; refilling the list
  // then would be wasted work. The count is stored before anything else, so a nested call for the
  // same change returns at once.
  if (session_.changeCount() == seenChange_) return;
  seenChange_ = session_.changeCount();
  if (!session_.noteSummary(noteId_)) {
    emit closeRequested(); // the note is gone, and its versions with it
    return;
  }
  // The current text may have changed as well: the chosen version is compared again.
  shown_.reset();
  list_->show(session_.history().versions(noteId_), QDate::currentDate());
  stack_->setCurrentIndex(list_->versions().versions().isEmpty() ? 1 : 0);
}

void HistoryPanel::showVersion(const QString& versionId) {
  // Choosing the same version again costs no new comparison. refresh() clears shown_ for this
  // reason: otherwise the version would stay compared with the old text.
  if (shown_ == versionId) return;
  shown_ = versionId;
  const std::optional<NoteVersion> version = session_.history().version(versionId);
  const std::optional<Note> current = session_.note(noteId_);
  // All three must hold before the buttons get an action: the version loads, the note still
  // exists, and the preview manages the comparison. Otherwise both are handed an empty function. A
  // version that loads but cannot be compared still shows its date, device and title below.
  const bool opens = version && current && preview_->compare(current->doc, version->doc);
  restore_->setAction(opens ? std::function<void()>([this] {
    launchDetached(QStringLiteral("HistoryPanel::restoreChosen"), restoreChosen());
  })
                            : std::function<void()>());
  copy_->setAction(opens ? std::function<void()>([this] { copyChosen(); }) : std::function<void()>());
  if (!version) {
    versionInfo_->setText(QString());
    versionTitle_->setText(
        velmo::tr(QStringLiteral("Эту версию не удаётся открыть"), QStringLiteral("This version cannot be opened")));
    return;
  }
  versionInfo_->setText(VFormat::fullDate(version->takenAt.toLocal()) + QStringLiteral(" · ") + version->device);
  versionTitle_->setText(version->title.isEmpty()
                             ? velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled"))
                             : version->title);
}

QCoro::Task<> HistoryPanel::restoreChosen() {
  // The id is copied before the question is asked, so the version restored is the one that was
  // chosen then, even if the list's choice moves while the dialog is open.
  const std::optional<QString> id = list_->chosenId();
  if (!id) co_return;
  // Must be taken before the first co_await: the panel can be destroyed while the dialog is open,
  // and after that no member may be touched, not even to show a message.
  const Liveness::Watch alive = liveness_.watch();
  const bool confirmed = co_await showVConfirm(
      this, velmo::tr(QStringLiteral("Восстановить"), QStringLiteral("Restore")),
      velmo::tr(QStringLiteral("Текст заметки станет таким, как в этой версии. Нынешний текст останется в истории — к "
                               "нему можно вернуться."),
                QStringLiteral("The note will read as it did in this version. The current text stays in the history, "
                               "so you can go back to it.")),
      velmo::tr(QStringLiteral("Восстановить эту версию?"), QStringLiteral("Restore this version?")));
  if (!confirmed || !alive) co_return;
  try {
    session_.restoreNoteVersion(*id);
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("history.restore"), e);
    showVToast(this,
               velmo::tr(QStringLiteral("Не удалось восстановить версию"),
                         QStringLiteral("The version could not be restored")),
               true);
    co_return;
  }
  // Restoring changes the session, whose signal may run refresh() and the owner's handlers before
  // the call returns. The panel may be gone by now, so it is checked a second time.
  if (!alive) co_return;
  // This message goes on the parent, since the panel is about to close and would take it along;
  // the failure message above stays on the panel, which remains open.
  showVToast(parentWidget() ? parentWidget() : this,
             velmo::tr(QStringLiteral("Версия восстановлена"), QStringLiteral("Version restored")));
  emit closeRequested();
}

void HistoryPanel::copyChosen() {
  const std::optional<QString> id = list_->chosenId();
  if (!id) return;
  const std::optional<NoteVersion> version = session_.history().version(*id);
  if (!version) return;
  // The version is read afresh and copied whole, without the comparison's marks. A title comes
  // first with an empty line after it; an untitled version gives the text alone.
  QString text = documentPlainText(version->doc);
  if (!version->title.isEmpty()) text = version->title + QStringLiteral("\n\n") + text;
  QGuiApplication::clipboard()->setText(text);
  showVToast(this, velmo::tr(QStringLiteral("Текст версии скопирован"), QStringLiteral("Version text copied")));
}

void HistoryPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit closeRequested();
    return;
  }
  // Other keys go to the base class, which ignores them so that they travel on to the parent.
  QWidget::keyPressEvent(event);
}

void HistoryPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::argb(colors::kBackground));
  // Laid over the background fill, so if the surface colour is translucent it blends with that and
  // not with whatever lies behind the panel.
  p.fillRect(rect(), colors::argb(colors::kSurface));
}

void HistoryPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The two buttons side by side when their whole labels fit, else one above the other.
  const QWidget* column = restore_->parentWidget();
  // The 8 is the spacing between the buttons and the 40 the side margins, 24 and 16, from
  // buildPreviewColumn(); change them together. Labels of 190 and 130 need 190 + 130 + 8 + 40 =
  // 368, so at 367 the buttons stack.
  const int needed = restore_->sizeHint().width() + copy_->sizeHint().width() + 8 + 40;
  actions_->setDirection(column->width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void HistoryPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Gives the keyboard to the list as soon as the panel appears. It also makes Escape work from
  // the start, because the panel takes no focus and sees only keys passed up from a control inside
  // it.
  list_->setFocus(Qt::OtherFocusReason);
}

} // namespace velmo

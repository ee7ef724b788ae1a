#pragma once

#include "core/store/note_summary.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QStandardItemModel;

namespace velmo {

class NotesSession;
class SearchRunner;
class VSearchField;

// Chooses a note to link to a task: a search field over the notes and a list of titles. The notes a search text
// keeps (those whose lower-cased title or preview contains it, or whose text the full-text search finds) are
// found on another thread; the list shows the last ones found until those of the newest text arrive. A tap (or
// Enter) on a row reports that note's id; Cancel reports nothing.
class NotePicker : public QWidget {
  Q_OBJECT

public:
  NotePicker(NotesSession& session, std::function<void(std::optional<QString>)> done, QWidget* parent = nullptr);

  void setSearch(const QString& text);
  // The ids listed now, in order.
  QStringList listedIds() const;
  QListView* list() const { return list_; }
  // True while the notes of the current search text are still being found.
  bool searching() const { return !search_.trimmed().isEmpty() && shownSearch_ != search_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Lists `ids` (none: every note) in the order of the notes.
  void show(const std::optional<QSet<QString>>& ids);
  void choose(const QModelIndex& index);

  NotesSession& session_;
  std::function<void(std::optional<QString>)> done_;
  QList<NoteSummary> notes_;
  QString search_;
  QString shownSearch_; // the text whose notes are listed
  SearchRunner* finder_;
  VSearchField* field_;
  QListView* list_;
  QStandardItemModel* model_;
  QLabel* empty_;
};

// Opens the note picker in a 460-wide dialog; completes with the chosen id, or none when closed without a choice.
QCoro::Task<std::optional<QString>> pickNote(QWidget* context, NotesSession& session);

} // namespace velmo

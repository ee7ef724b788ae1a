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
class VSearchField;

// Chooses a note to link to a task: a search field over the notes and a list of titles. A tap (or Enter) on a row
// reports that note's id; Cancel reports nothing.
class NotePicker : public QWidget {
  Q_OBJECT

public:
  NotePicker(NotesSession& session, std::function<void(std::optional<QString>)> done, QWidget* parent = nullptr);

  void setSearch(const QString& text);
  // The ids listed now, in order.
  QStringList listedIds() const;
  QListView* list() const { return list_; }

  // The notes a search text keeps, in the given order: all when the trimmed text is empty; otherwise those whose
  // lower-cased title or preview contains the lower-cased text, or whose text the full-text search found.
  static QList<NoteSummary> filter(const QList<NoteSummary>& notes, const QString& text, const QSet<QString>& found);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuild();
  void choose(const QModelIndex& index);

  NotesSession& session_;
  std::function<void(std::optional<QString>)> done_;
  QList<NoteSummary> notes_;
  QString search_;
  VSearchField* field_;
  QListView* list_;
  QStandardItemModel* model_;
  QLabel* empty_;
};

// Opens the note picker in a 460-wide dialog; completes with the chosen id, or none when closed without a choice.
QCoro::Task<std::optional<QString>> pickNote(QWidget* context, NotesSession& session);

} // namespace velmo

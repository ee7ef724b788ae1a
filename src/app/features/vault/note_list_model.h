#pragma once

#include "core/store/model.h"
#include "core/store/note_summary.h"

#include <QAbstractListModel>
#include <QList>

namespace velmo {

// The rows of the note list: notes, and in the trash the trashed tasks after them. Replacing the rows keeps every
// persistent index (the view's selection and current row) on the same item when that item is still listed, so a
// sync that brings new notes moves neither the selection nor what the user is looking at.
class NoteListModel : public QAbstractListModel {
  Q_OBJECT

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    AutomationIdRole, // "note-<id>" or "task-<id>"
  };

  explicit NoteListModel(QObject* parent = nullptr);

  void setRows(QList<NoteSummary> notes, QList<Task> tasks = {});

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The note of a note row, or null.
  const NoteSummary* noteAt(int row) const;
  // The task of a trashed-task row, or null.
  const Task* taskAt(int row) const;
  // The row of the note with this id, or -1.
  int rowOfNote(const QString& id) const;
  qsizetype noteCount() const { return notes_.size(); }
  qsizetype taskCount() const { return tasks_.size(); }

private:
  QString keyAt(int row) const;

  QList<NoteSummary> notes_;
  QList<Task> tasks_;
};

} // namespace velmo

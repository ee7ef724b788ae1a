#pragma once

// Generated items of the size and shape a real vault holds, shared by the benchmarks that need a filled store.

#include "core/store/local_store.h"
#include "core/store/model.h"

#include <QDate>
#include <QString>
#include <optional>

namespace velmo::bench {

inline Json paragraph(const QString& text) {
  return {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text.toStdString()}}})}}}};
}

// A note of three short paragraphs, about the size of a typical one. Every 1,000th note shares a topic word, so a
// search for one topic finds about a hundred notes in a store of 100,000.
inline Note sampleNote(int i, const Timestamp& now) {
  Note note = Note::create(i % 5 == 0 ? std::optional<QString>(QStringLiteral("folder-%1").arg(i % 7)) : std::nullopt);
  note.title = QStringLiteral("Note number %1 about the weekly plan").arg(i);
  note.pinned = i % 50 == 0;
  note.updatedAt = now.addSecs(-i * 37);
  note.doc = {
      {"document",
       {{"type", "page"},
        {"children",
         Json::array(
             {paragraph(QStringLiteral("First line of note %1 with some words on topic%2.").arg(i).arg(i % 1000)),
              paragraph(QStringLiteral("A second paragraph that goes on for a while "
                                       "longer, as notes tend to do.")),
              paragraph(QStringLiteral("Done."))})}}}};
  return note;
}

inline Task sampleTask(int i, const Timestamp& now) {
  Task task;
  task.id = newId();
  task.title = QStringLiteral("Task %1").arg(i);
  if (i % 3 != 0) task.due = QDate::currentDate().addDays(i % 40 - 10);
  task.priority = i % 4 == 0 ? TaskPriority::high : TaskPriority::normal;
  task.done = i % 5 == 0;
  task.createdAt = task.updatedAt = now.addSecs(-i * 11);
  return task;
}

// Fills the store as a synced device holds it: clean rows with a revision, and "since" past all of them.
inline void seedStore(LocalStore& store, int notes, int tasks) {
  const Timestamp now = Timestamp::now();
  auto transaction = store.transaction();
  for (int i = 0; i < notes; ++i) {
    const Note note = sampleNote(i, now);
    store.applyRemote(note.id, ItemKind::note, i + 1, note.toJson());
  }
  for (int i = 0; i < tasks; ++i) {
    const Task task = sampleTask(i, now);
    store.applyRemote(task.id, ItemKind::task, notes + i + 1, task.toJson());
  }
  store.setMeta(QStringLiteral("since"), QString::number(notes + tasks));
  transaction.commit();
}

} // namespace velmo::bench

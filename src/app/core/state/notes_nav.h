#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

// What the main screen shows.
enum class NotesSection { all, folder, today, tasks, trash, search, tag };

// The user's place in the main screen: section, folder or tag, open note and search text. One process-wide observable
// object; every operation but `reset` notifies `changed()` synchronously.
class NotesNav : public QObject {
  Q_OBJECT

public:
  // The process-wide navigation, created on first use and never destroyed before exit.
  static NotesNav& instance();

  explicit NotesNav(QObject* parent = nullptr);

  NotesSection section() const { return section_; }
  const std::optional<QString>& folderId() const { return folderId_; }
  const std::optional<QString>& noteId() const { return noteId_; }
  const QString& query() const { return query_; }
  // The tag whose notes are listed in section `tag`; "" in every other section.
  const QString& tag() const { return tag_; }

  // Opens a note in the editor area, or closes it with none.
  void openNote(std::optional<QString> noteId);
  // Chooses a section (and for `folder` the folder); any section but `search` clears the query. The open note stays.
  void openSection(NotesSection section, std::optional<QString> folderId = std::nullopt);
  // Lists the notes that carry `tag`, in every folder; clears the folder and the query. The open note stays.
  void openTag(const QString& tag);
  // Keeps the text as typed; the section is `search` when the trimmed text is not empty, otherwise `all`.
  void search(const QString& text);
  // Back to the initial place without notifying (sign-out).
  void reset();

  // Where a note made from here goes: into the folder shown, with the tag shown.
  std::optional<QString> newNoteFolder() const {
    return section_ == NotesSection::folder ? folderId_ : std::optional<QString>();
  }
  QStringList newNoteTags() const { return section_ == NotesSection::tag ? QStringList{tag_} : QStringList{}; }

  bool isTasksSection() const { return section_ == NotesSection::today || section_ == NotesSection::tasks; }

signals:
  void changed();

private:
  NotesSection section_ = NotesSection::all;
  std::optional<QString> folderId_;
  std::optional<QString> noteId_;
  QString query_;
  QString tag_;
};

} // namespace velmo

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace velmo {

class NotesNav;
class NotesSession;

// The editor area of the main screen: the editor of NotesNav's open note, or the empty state without one. A new
// editor is built whenever the open note changes; a move between arrangements keeps this widget and its editor.
class EditorArea : public QWidget {
  Q_OBJECT

public:
  EditorArea(NotesSession& session, NotesNav& nav, QWidget* parent = nullptr);

  const std::optional<QString>& noteId() const { return shown_; }
  QWidget* content() const { return content_; }
  // The open note's text takes the keyboard, `typed` (may be empty) as its first keystroke; nothing without a note.
  void typeIntoNote(const QString& typed);

private:
  void refresh();

  NotesSession& session_;
  NotesNav& nav_;
  std::optional<QString> shown_;
  // The note the user made last, until the editor area shows it (or another note).
  std::optional<QString> created_;
  bool built_ = false;
  QPointer<QWidget> content_;
};

} // namespace velmo

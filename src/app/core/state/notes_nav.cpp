/*
 * Holds the current place as plain fields. Each operation sets the fields it governs and clears
 * those that would contradict them, then emits changed() last, so listeners see a consistent
 * state.
 */
#include "core/state/notes_nav.h"

namespace velmo {

NotesNav& NotesNav::instance() {
  static auto* nav = new NotesNav;
  return *nav;
}

NotesNav::NotesNav(QObject* parent) : QObject(parent) {}

void NotesNav::openNote(std::optional<QString> noteId) {
  noteId_ = std::move(noteId);
  emit changed();
}

void NotesNav::openSection(NotesSection section, std::optional<QString> folderId) {
  section_ = section;
  folderId_ = std::move(folderId);
  tag_.clear();
  if (section != NotesSection::search) query_.clear();
  emit changed();
}

void NotesNav::openTag(const QString& tag) {
  section_ = NotesSection::tag;
  folderId_.reset();
  query_.clear();
  tag_ = tag;
  emit changed();
}

void NotesNav::search(const QString& text) {
  query_ = text;
  // Typing only spaces keeps them in the query but shows all notes.
  section_ = text.trimmed().isEmpty() ? NotesSection::all : NotesSection::search;
  tag_.clear();
  emit changed();
}

void NotesNav::reset() {
  section_ = NotesSection::all;
  folderId_.reset();
  noteId_.reset();
  query_.clear();
  tag_.clear();
}

} // namespace velmo

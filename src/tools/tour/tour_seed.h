#pragma once

#include <QString>

namespace velmo {
class NotesSession;
} // namespace velmo

namespace velmo::tour {

struct SeededVault {
  QString openNote; // the note the shell scenes open
};

// Fills a ready session with the same small set of folders, notes and tasks every run, in the tour's language.
SeededVault seedVault(NotesSession& session, const QString& language);

} // namespace velmo::tour

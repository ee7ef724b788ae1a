#pragma once

#include <QString>

namespace velmo {
class NotesSession;
} // namespace velmo

namespace velmo::tour {

// The notes password of every vault the tour makes.
inline const QString kPassword = QStringLiteral("Wine cellar road 42");

struct SeededVault {
  QString openNote; // the note the shell scenes open
};

// Fills a ready session with the same small set of folders, notes and tasks every run, in the tour's language.
SeededVault seedVault(NotesSession& session, const QString& language);

} // namespace velmo::tour

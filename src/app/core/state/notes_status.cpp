/*
 * Maps each account state to its fixed name; the switch has no default, and a value outside the
 * enum falls through to a null QString.
 */
#include "core/state/notes_status.h"

namespace velmo {

QString statusName(NotesStatus status) {
  switch (status) {
  case NotesStatus::loading:
    return QStringLiteral("loading");
  case NotesStatus::signedOut:
    return QStringLiteral("signedOut");
  case NotesStatus::createVault:
    return QStringLiteral("createVault");
  case NotesStatus::unlock:
    return QStringLiteral("unlock");
  case NotesStatus::ready:
    return QStringLiteral("ready");
  }
  return {};
}

} // namespace velmo

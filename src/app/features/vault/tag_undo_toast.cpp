#include "features/vault/tag_undo_toast.h"

#include "core/document/note_tags.h"
#include "core/l10n/l10n.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/ui/v_toast.h"

#include <QPointer>

namespace velmo {

QString tagChangeMessage(const TagChange& change) {
  const int n = change.count();
  const QString number = QString::number(n);
  if (change.renamedTo) {
    return velmo::tr(
        QStringLiteral("Тег «%1» переименован в %2 ")
            .arg(change.tag, number)
            .append(ruPlural(n, QStringLiteral("заметке"), QStringLiteral("заметках"), QStringLiteral("заметках"))),
        QStringLiteral("Tag “%1” renamed in %2 %3")
            .arg(change.tag, number, n == 1 ? QStringLiteral("note") : QStringLiteral("notes")));
  }
  return velmo::tr(
      QStringLiteral("Тег «%1» удалён из %2 ")
          .arg(change.tag, number)
          .append(ruPlural(n, QStringLiteral("заметки"), QStringLiteral("заметок"), QStringLiteral("заметок"))),
      QStringLiteral("Tag “%1” deleted from %2 %3")
          .arg(change.tag, number, n == 1 ? QStringLiteral("note") : QStringLiteral("notes")));
}

namespace {

// Whether the list still shows what the change left in place of the tag: the new name, or all notes.
bool listsWhereChangeWent(const NotesNav& nav, const TagChange& change) {
  if (change.renamedTo) return nav.section() == NotesSection::tag && note_tags::same(nav.tag(), *change.renamedTo);
  return nav.section() == NotesSection::all;
}

} // namespace

VToast* offerTagUndo(QWidget* context, NotesSession& session, NotesNav& nav, const TagChange& change, bool wasListed) {
  if (change.count() == 0) return nullptr;
  // The toast may outlive the screen that showed it; it holds the change and reaches the long-lived objects
  // through guards.
  auto undo = [session = QPointer<NotesSession>(&session), nav = QPointer<NotesNav>(&nav), change, wasListed] {
    if (session == nullptr) return;
    const bool relist = wasListed && nav != nullptr && listsWhereChangeWent(*nav, change);
    session->undoTagChange(change);
    if (relist) nav->openTag(change.tag);
  };
  return showVToast(context, tagChangeMessage(change),
                    VToastAction{velmo::tr(QStringLiteral("Отменить"), QStringLiteral("Undo")), std::move(undo)});
}

} // namespace velmo

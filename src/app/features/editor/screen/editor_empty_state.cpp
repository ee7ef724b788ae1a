/*
 * Builds the placeholder for an editor without a note and, on the button's click, creates a note
 * through the session and opens it through the navigation. Both are held by reference and must
 * outlive the widget.
 */
#include "features/editor/screen/editor_empty_state.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/theme/text_styles.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/velmo_mark.h"

#include <QVBoxLayout>

namespace velmo {

EditorEmptyState::EditorEmptyState(NotesSession& session, NotesNav& nav, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav) {
  setObjectName(QStringLiteral("editor-empty"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  // This stretch and the equal one at the end keep the content vertically centred at any height.
  column->addStretch(1);
  column->addWidget(new VelmoMark(56, this), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  auto* text = new StyledLabel(velmo::tr(QStringLiteral("Выберите заметку или создайте новую"),
                                         QStringLiteral("Select a note or create a new one")),
                               TextStyles::title(), this);
  text->setAlignment(Qt::AlignHCenter);
  text->setWrapping(true);
  column->addWidget(text);
  column->addSpacing(20);
  auto* create = new VButton(
      velmo::tr(QStringLiteral("Новая заметка"), QStringLiteral("New note")), [this] { createNote(); },
      VButtonKind::primary, this);
  create->setIcon(icons::kAdd);
  create->setObjectName(QStringLiteral("editor-new-note"));
  column->addWidget(create, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// The folder and tags come from the current navigation state. The note has to be created first,
// because openNote() needs its id.
void EditorEmptyState::createNote() {
  const Note note = session_.createNote(nav_.newNoteFolder(), nav_.newNoteTags());
  nav_.openNote(note.id);
}

} // namespace velmo

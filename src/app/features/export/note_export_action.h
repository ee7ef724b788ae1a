#pragma once

#include "core/store/model.h"
#include "features/editor/attachments/attachment_services.h"
#include "features/export/markdown_export.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

class NoteEditor;
class NotesSession;

// What exporting a note reads from the session: blob names and local files of its attachments.
ExportSources exportSourcesFor(NotesSession& session);

// The editor menu's Export: asks in the save dialog where the note goes, writes it as Markdown with its attachments
// in "attachments" beside it and says in a toast how it went. Cancelling the dialog does nothing.
QCoro::Task<> exportNoteWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop);

// Gives the editor's menu entry "Export to Markdown" the export above, with the session's attachments and `desktop`
// (Qt's dialogs when not given).
void connectNoteExport(NoteEditor& editor, NotesSession& session, DesktopFiles desktop = DesktopFiles::qt());

} // namespace velmo

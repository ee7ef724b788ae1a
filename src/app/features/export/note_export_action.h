#pragma once

#include "core/store/model.h"
#include "features/editor/attachments/attachment_services.h"
#include "features/export/markdown_export.h"

#include <functional>
#include <qcoro/qcorotask.h>

class QPrinter;
class QWidget;

namespace velmo {

class NoteEditor;
class NotesSession;

// What exporting a note reads from the session: blob names and local files of its attachments.
ExportSources exportSourcesFor(NotesSession& session);

// The editor menu's Export: asks in the save dialog where the note goes, writes it as Markdown with its attachments
// in "attachments" beside it and says in a toast how it went. Cancelling the dialog does nothing.
QCoro::Task<> exportNoteWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop);

// "Export as PDF…": asks in the save dialog where the PDF goes, writes it on the paper of the system's locale and says
// in a toast how it went. Cancelling the dialog does nothing.
QCoro::Task<> exportPdfWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop);

// Lets the person choose a printer and its settings for `printer`; false when cancelled. `qtPrintDialog` is the
// system's print dialog; tests hand in their own.
using ChoosePrinter = std::function<QCoro::Task<bool>(QWidget* context, QPrinter& printer)>;
QCoro::Task<bool> qtPrintDialog(QWidget* context, QPrinter& printer);

// "Print…": the print dialog (paper of the system's locale at first), then the note on the chosen printer; a toast
// when it fails.
QCoro::Task<> printWithDialog(QWidget* context, Note note, ExportSources sources, ChoosePrinter choose);

// Gives the editor's menu entries "Export to Markdown", "Export as PDF…" and "Print…" the actions above, with the
// session's attachments, `desktop` and `choosePrinter` (Qt's dialogs when not given).
void connectNoteExport(NoteEditor& editor, NotesSession& session, DesktopFiles desktop = DesktopFiles::qt(),
                       ChoosePrinter choosePrinter = qtPrintDialog);

} // namespace velmo

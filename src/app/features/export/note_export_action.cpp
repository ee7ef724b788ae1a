/*
 * Takes a note from the editor's export menu to a Markdown file, a PDF or paper. connectNoteExport
 * installs one handler that picks a coroutine by format and hands it a copy of the note, the
 * dialogs to use and fresh lookups from exportSourcesFor. The coroutine waits for the person's
 * choice in a dialog, passes the note on to be written or printed, and turns an exception into a
 * toast. These waits can outlast the editor, so the coroutines hold it through a QPointer and test
 * it before showing a toast.
 */
#include "features/export/note_export_action.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_session.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/ui/v_toast.h"
#include "features/editor/screen/note_editor.h"
#include "features/export/note_pdf.h"
#include "features/export/note_printout.h"

#include <QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>

namespace velmo {

// The lookups run later, during an export's waits, so they hold the session through a QPointer:
// once it is gone, a name reads as unknown and a request for a file throws. exportNoteTo lets that
// exception end the export, while notePictures catches it and leaves the picture out.
ExportSources exportSourcesFor(NotesSession& session) {
  ExportSources sources;
  const QPointer<NotesSession> guarded = &session;
  sources.attachmentName = [guarded](const QString& blobId) -> std::optional<QString> {
    if (!guarded) return std::nullopt;
    const std::optional<BlobInfo> info = guarded->attachmentInfo(blobId);
    if (!info) return std::nullopt;
    return info->name;
  };
  sources.attachmentFile = [guarded](const QString& blobId) -> QCoro::Task<QString> {
    if (!guarded) throw ExportError("the session has ended");
    co_return co_await guarded->attachmentFile(blobId);
  };
  // Read once here, so an export keeps one language even if the setting changes while it runs.
  sources.english = AppSettings::instance().isEn();
  return sources;
}

QCoro::Task<> exportNoteWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop) {
  // Taken before the first wait: if the widget is destroyed while the dialog is open or files are
  // being written, the pointer turns null and only the toast is dropped.
  const QPointer<QWidget> screen = context;
  try {
    const QString title = velmo::tr(QStringLiteral("Экспорт в Markdown"), QStringLiteral("Export to Markdown"));
    // Has to come before the note and the sources are moved away below. A note titled "Q1/Q2" is
    // offered as "Q1_Q2.md".
    const QString suggested = suggestedExportName(note, sources.english, QStringLiteral(".md"));
    const QString filter = QStringLiteral("Markdown (*.md)");
    QCoro::Task<std::optional<QString>> choosing = desktop.chooseSaveFile(screen, title, suggested, filter);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) co_return;
    QCoro::Task<QString> writing = exportNoteTo(*path, std::move(note), std::move(sources));
    co_await std::move(writing);
    if (screen) {
      showVToast(screen, velmo::tr(QStringLiteral("Заметка сохранена в Markdown."),
                                   QStringLiteral("The note was saved as Markdown.")));
    }
  } catch (const std::exception&) {
    // A failure at an attachment also ends here, with the Markdown file already written and left
    // in place.
    if (screen) {
      showVToast(
          screen,
          velmo::tr(QStringLiteral("Не удалось экспортировать заметку."), QStringLiteral("Could not export the note.")),
          true);
    }
  }
}

// Runs like the Markdown export, except that a picture that cannot be fetched does not reach the
// catch below: notePictures skips it and the PDF is still written.
QCoro::Task<> exportPdfWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop) {
  const QPointer<QWidget> screen = context;
  try {
    const QString title = velmo::tr(QStringLiteral("Экспорт в PDF"), QStringLiteral("Export as PDF"));
    const QString suggested = suggestedExportName(note, sources.english, QStringLiteral(".pdf"));
    QCoro::Task<std::optional<QString>> choosing =
        desktop.chooseSaveFile(screen, title, suggested, QStringLiteral("PDF (*.pdf)"));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) co_return;
    QCoro::Task<QString> writing = exportNotePdfTo(*path, std::move(note), std::move(sources));
    co_await std::move(writing);
    if (screen) {
      showVToast(screen,
                 velmo::tr(QStringLiteral("Заметка сохранена в PDF."), QStringLiteral("The note was saved as PDF.")));
    }
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("export.pdf"), error);
    if (screen) {
      showVToast(screen,
                 velmo::tr(QStringLiteral("Не удалось сохранить заметку в PDF."),
                           QStringLiteral("Could not save the note as PDF.")),
                 true);
    }
  }
}

// The printer is held by reference across the wait, so the caller must keep it alive until this
// task ends.
QCoro::Task<bool> qtPrintDialog(QWidget* context, QPrinter& printer) {
  auto* dialog = new QPrintDialog(&printer, context != nullptr ? context->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(velmo::tr(QStringLiteral("Печать"), QStringLiteral("Print")));
  dialog->open();
  // The result arrives with the signal, so the dialog, which deletes itself on closing, is not
  // touched again.
  const int result = co_await qCoro(dialog, &QDialog::finished);
  co_return result == QDialog::Accepted;
}

QCoro::Task<> printWithDialog(QWidget* context, Note note, ExportSources sources, ChoosePrinter choose) {
  const QPointer<QWidget> screen = context;
  try {
    // Owned by this coroutine, so it outlasts both the dialog and the printing, which take it by
    // reference.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Set before the dialog opens, so the locale's paper is only the starting point; nothing later
    // in this function overrides what the person picks.
    printer->setPageLayout(NotePrintout::pageLayoutFor(QLocale::system()));
    printer->setDocName(note.title);
    printer->setCreator(QStringLiteral("VelmoNotes"));
    QCoro::Task<bool> choosing = choose(screen, *printer);
    if (!co_await std::move(choosing)) co_return;
    QCoro::Task<int> printing = printNote(*printer, std::move(note), std::move(sources));
    co_await std::move(printing);
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("export.print"), error);
    if (screen) {
      showVToast(
          screen,
          velmo::tr(QStringLiteral("Не удалось напечатать заметку."), QStringLiteral("Could not print the note.")),
          true);
    }
  }
}

void connectNoteExport(NoteEditor& editor, NotesSession& session, DesktopFiles desktop, ChoosePrinter choosePrinter) {
  const QPointer<NoteEditor> screen = &editor;
  // The handler can run many times, so it keeps its own dialogs and passes copies to each export.
  editor.setExportHandler([screen, &session, desktop = std::move(desktop),
                           choosePrinter = std::move(choosePrinter)](const QString& format, const Note& note) {
    if (!screen) return;
    if (format == QLatin1String("pdf")) {
      launchDetached(QStringLiteral("exportPdf"),
                     exportPdfWithDialog(screen, note, exportSourcesFor(session), desktop));
    } else if (format == QLatin1String("print")) {
      launchDetached(QStringLiteral("printNote"),
                     printWithDialog(screen, note, exportSourcesFor(session), choosePrinter));
    } else {
      // Any format other than "pdf" and "print" is exported as Markdown.
      launchDetached(QStringLiteral("exportNote"),
                     exportNoteWithDialog(screen, note, exportSourcesFor(session), desktop));
    }
  });
}

} // namespace velmo

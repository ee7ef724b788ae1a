// The note editor: every block type nested three levels deep, the note's tags with the tag field completing,
// the note menu, the slash menu open and filtered, the format bar at
// a bold word and in a heading, the link dialog, a note with pictures (loaded, loading, failed, waiting for a click)
// and attachment cards, the Markdown export dialog and its toast, a note in the trash and the empty state, at a
// desktop and a phone width, and a note merged with a second device's edits: by the sync engine, and in the open
// editor with both versions shown.

#include "core/document/block_nodes.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/ui/note_menu.h"
#include "core/ui/obsidian_background.h"
#include "features/editor/attachments/attachment_services.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/screen/editor_header.h"
#include "features/editor/screen/note_editor.h"
#include "features/editor/screen/tag_chips.h"
#include "features/export/note_export_action.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <qcoro/qcorotimer.h>

namespace velmo::tour {
namespace {

// Wraps plain words as block data with a single run. Json::array is spelled out because a bare
// brace list could be read as an object or as a copy of its one element.
Json text(const char* value) {
  return Json{{"delta", Json::array({Json{{"insert", value}}})}};
}

// The children key is written only when there are children, so a leaf such as a divider carries
// just its type and data.
Json block(const char* type, Json data, Json children = Json::array()) {
  Json out = Json::object();
  out["type"] = type;
  if (!children.empty()) out["children"] = std::move(children);
  out["data"] = std::move(data);
  return out;
}

// Builds one paragraph from runs in reading order. A run with an empty attributes object stays a
// bare insert: "The point: " gets no attributes key, while "ship the beta" gets {"bold": true}.
Json styled(std::initializer_list<std::pair<const char*, Json>> runs) {
  Json delta = Json::array();
  for (const auto& [insert, attributes] : runs) {
    Json run = Json{{"insert", insert}};
    if (!attributes.empty()) run["attributes"] = attributes;
    delta.push_back(std::move(run));
  }
  return Json{{"delta", std::move(delta)}};
}

// A note that uses every block type, with lists nested three levels deep.
Json everyBlockDocument(bool en) {
  // Both languages stand side by side at each call, so a block cannot end up translated in one and
  // not in the other. The pointers it returns are to string literals and need no owner.
  const auto t = [en](const char* ru, const char* english) { return en ? english : ru; };
  Json heading1 = text(t("Планы на квартал", "Quarter plans"));
  heading1["level"] = 1;
  Json heading2 = text(t("Что сделать", "What to do"));
  heading2["level"] = 2;
  Json checked = text(t("Собрать отзывы", "Collect feedback"));
  // The right side is built first, so the old delta is copied out before checked is replaced by an
  // object that also holds the flag.
  checked = Json{{"checked", true}, {"delta", checked["delta"]}};
  Json open = Json{{"checked", false}, {"delta", text(t("Обновить дорожную карту", "Update the roadmap"))["delta"]}};
  Json nestedTodo = Json{{"checked", false}, {"delta", text(t("Сверить сроки", "Check the dates"))["delta"]}};
  Json deepTodo = Json{{"checked", true}, {"delta", text(t("С командой", "With the team"))["delta"]}};
  // The table starts without children; the loop below adds its cells. colsLen and rowsLen must
  // agree with the bounds of that loop and with the size of cells.
  Json table = block("table", Json{{"colsLen", 2},
                                   {"rowsLen", 2},
                                   {"colDefaultWidth", 160.0},
                                   {"rowDefaultHeight", 40.0},
                                   {"colMinimumWidth", 40.0}});
  // Indexed by column first, then row: cells[0] is the left column, Stage over Alpha, and cells[1]
  // the right one, Due over May. Read across, the first row is Stage and Due.
  const char* cells[2][2] = {{t("Этап", "Stage"), t("Альфа", "Alpha")}, {t("Срок", "Due"), t("Май", "May")}};
  for (int col = 0; col < 2; ++col) {
    for (int row = 0; row < 2; ++row) {
      // block left out the empty children key, so the first push_back finds a null there and turns
      // it into an array. The cells go in column by column, each with its own position and one
      // paragraph inside.
      table["children"].push_back(block("table/cell", Json{{"colPosition", col}, {"rowPosition", row}},
                                        Json::array({block("paragraph", text(cells[col][row]))})));
    }
  }
  // Each kind of list nests by passing the inner block as a child of the outer one, as in Product,
  // Editor, Slash menu. The list ends in an empty paragraph on purpose: typeAtEnd goes to the end
  // of the document, and its slash has to start a paragraph of its own. formatScenes searches for
  // the bold words, the second heading and the link by their exact text, so a change of wording
  // here must be made there too.
  Json children = Json::array({
      block("heading", heading1),
      block("paragraph",
            styled({{t("Главное: ", "The point: "), Json::object()},
                    {t("выпустить бету", "ship the beta"), Json{{"bold", true}}},
                    {t(", держать ", ", keep "), Json::object()},
                    {"scope", Json{{"code", true}}},
                    {t(" узким и ", " narrow and "), Json::object()},
                    {t("читать отзывы", "read the feedback"), Json{{"href", "https://velmo.example/feedback"}}},
                    {".", Json::object()}})),
      block("heading", heading2),
      block("bulleted_list", text(t("Продукт", "Product")),
            Json::array({block("bulleted_list", text(t("Редактор", "Editor")),
                               Json::array({block("bulleted_list", text(t("Слэш-меню", "Slash menu")))}))})),
      block("todo_list", checked),
      block("todo_list", open,
            Json::array({block("todo_list", nestedTodo, Json::array({block("todo_list", deepTodo)}))})),
      block("numbered_list", text(t("Исследование", "Research")),
            Json::array({block("numbered_list", text(t("Интервью", "Interviews")),
                               Json::array({block("numbered_list", text(t("Пять человек", "Five people")))}))})),
      block("numbered_list", text(t("Прототип", "Prototype"))),
      block("quote", text(t("Простые вещи должны быть простыми.", "Simple things should be simple."))),
      block("code", text("for note in vault:\n    sync(note)")),
      block("divider", Json::object()),
      table,
      block(
          "image",
          Json{{"url", "vn://blob/00000000-0000-4000-8000-000000000001"}, {"align", "left"}, {"name", "roadmap.png"}}),
      block("attachment", Json{{"blobId", "00000000-0000-4000-8000-000000000002"},
                               {"name", "brief.pdf"},
                               {"size", 48213},
                               {"mime", "application/pdf"}}),
      block("paragraph", Json{{"delta", Json::array()}}),
  });
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// On a phone the shell shows the note list alone and opens notes as pages: the tour shows that page directly.
class PhonePage {
public:
  // The width is set first because the page takes its geometry from the window. The page is then
  // shown and raised above the shell, which stays in place beneath it.
  PhonePage(TourStage& stage, NotesSession& session, const QString& noteId) : stage_(stage) {
    stage.setWidth(kPhone);
    editor_ = new NoteEditor(noteId, session, NotesNav::instance());
    // Leaving does nothing here: the page lives exactly as long as this object, and a request from
    // the editor must not end it earlier.
    editor_->setLeavePage([] {});
    page_ = new ObsidianBackground(editor_, &stage.window());
    page_->setGeometry(stage.window().rect());
    page_->show();
    page_->raise();
    TourStage::settle();
  }
  // Takes the page off the window, so that the shell is visible again. The stage stays at phone
  // width, so callers set the desktop width themselves before they go on.
  ~PhonePage() { delete page_; }
  // A copy would delete the same page a second time.
  PhonePage(const PhonePage&) = delete;
  PhonePage& operator=(const PhonePage&) = delete;

  // While the page is up, callers reach its editor through here and not through shellEditor, which
  // looks up a name in the whole stage.
  NoteEditor& editor() { return *editor_; }
  void capture(const QString& name) { stage_.captureAt(name, kPhone); }

private:
  TourStage& stage_;
  NoteEditor* editor_;
  ObsidianBackground* page_;
};

// Puts the caret in the last (empty) paragraph and types into the body.
void typeAtEnd(BlockEditor& body, const QString& typed) {
  // The focus is set before the keys are sent, so that the body is in its typing state when they
  // arrive. Each character goes as the text of a key press with no key code, which works for
  // Cyrillic as well as Latin. sendEvent returns after the press is handled, so the characters
  // keep their order. Callers undo the typing once they have their picture.
  body.setFocus();
  body.moveCursor(QTextCursor::End);
  for (const QChar ch : typed) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&body, &press);
  }
  TourStage::settle();
}

// Looks the editor up anew at each call, so nothing is held from one opened note to the next. The
// result is dereferenced unchecked: a note must be open in the shell.
NoteEditor& shellEditor(TourStage& stage) {
  return *stage.find<NoteEditor>(QStringLiteral("note-editor"));
}

// The caret two characters into the first occurrence of `text` in the body.
void caretInto(BlockEditor& body, const QString& text) {
  // The text must occur in the body and be longer than two characters, or the caret would not land
  // inside it. For "ship the beta" it stands between "sh" and "ip", within the bold run and with
  // nothing selected.
  const int at = body.document()->find(text).selectionStart();
  QTextCursor cursor(body.document());
  cursor.setPosition(at + 2);
  body.setTextCursor(cursor);
  body.setFocus();
  TourStage::settle();
}

// A picture like a photograph of a wine-coloured evening sky, written as PNG.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size) {
  // A new QImage has undefined pixels; the gradient fill below covers the whole of it before
  // anything else is drawn.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x2a, 0x00, 0x10));
  sky.setColorAt(0.6, QColor(0xc2, 0x1e, 0x4a));
  sky.setColorAt(1, QColor(0xf5, 0xb8, 0x5b));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(QColor(0x0a, 0x00, 0x04));
  painter.setPen(Qt::NoPen);
  // The centre lies below the bottom edge, so just the top of the ellipse shows, as a hill. At a
  // height of 900 the centre is at 990 and the radius 315, which puts the crest at 675. The second
  // hill reaches the same height from 1035 with a radius of 360.
  painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.5, size.height() * 0.35);
  painter.drawEllipse(QPointF(size.width() * 0.85, size.height() * 1.15), size.width() * 0.4, size.height() * 0.4);
  // The painter is still in scope at the save, so it has to be ended by hand before the image is
  // written out.
  painter.end();
  const QString path = QDir(dir.path()).filePath(name);
  image.save(path, "PNG");
  // The path is good as long as the caller keeps dir, because QTemporaryDir removes its files when
  // it is destroyed.
  return path;
}

// Shared by mediaDocument, which places the picture, and slowServices, which holds back exactly
// this id.
constexpr char kLoadingBlob[] = "00000000-0000-4000-8000-0000000000a1";
// No attachment is added under this id and slowServices does not single it out, so the request
// goes to the session's real service.
constexpr char kMissingBlob[] = "00000000-0000-4000-8000-0000000000a2";

// A note with a picture that has arrived, one still on its way, one that cannot be had, one from the web waiting for a
// click, one from a plain http address that never loads, and attachment cards.
const char* t(bool en, const char* ru, const char* english) {
  return en ? english : ru;
}

// The photo and the itinerary must already be attached to the session, because their ids go into
// the document. The other cards and pictures use fixed ids or web addresses.
Json mediaDocument(bool en, const BlobInfo& photo, const BlobInfo& itinerary) {
  // Hides the three-argument t above for the length of this function, so the language need not be
  // passed each time.
  const auto t = [en](const char* ru, const char* english) { return en ? english : ru; };
  Json heading = text(t("Поездка в Порту", "Trip to Porto"));
  heading["level"] = 2;
  Json children = Json::array({
      block("heading", heading),
      block("paragraph", text(t("Закат над Доуру и всё, что нужно в дорогу.", "Sunset over the Douro and everything "
                                                                              "for the road."))),
      blobImageNode(photo.id.toStdString(), photo.name.toStdString()).toJson(),
      blobImageNode(kLoadingBlob, "ribeira.jpg").toJson(),
      blobImageNode(kMissingBlob, "tiles.png").toJson(),
      block("image", Json{{"url", "https://photos.example.org/porto/azulejos.jpg"}, {"name", "azulejos.jpg"}}),
      block("image", Json{{"url", "http://photos.example.org/porto/bridge.jpg"}, {"name", "bridge.jpg"}}),
      attachmentNode(itinerary.id.toStdString(), itinerary.mime.toStdString(), itinerary.name.toStdString(),
                     itinerary.size)
          .toJson(),
      attachmentNode("00000000-0000-4000-8000-0000000000a3", "application/octet-stream", "photos-2025.zip", 48'213'504)
          .toJson(),
      attachmentNode("00000000-0000-4000-8000-0000000000a4", "application/octet-stream", "setup.exe", 2'306'867)
          .toJson(),
      block("paragraph", Json{{"delta", Json::array()}}),
  });
  // Same envelope as in everyBlockDocument: a page node under the document key.
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// The session's attachments, except that one picture never finishes arriving.
AttachmentServices slowServices(NotesSession& session) {
  AttachmentServices services = AttachmentServices::forSession(session);
  // Copied out before the member is replaced; a wrapper that called services.attachmentFile itself
  // would end up calling itself.
  const auto real = services.attachmentFile;
  services.attachmentFile = [real](QString blobId) -> QCoro::Task<QString> {
    // An hour is far longer than the scenes settle for, so the picture is still loading whenever
    // it is captured. If the wait did run out, the throw ends the task without making up a file
    // path.
    if (blobId == QLatin1String(kLoadingBlob)) {
      co_await QCoro::sleepFor(std::chrono::hours(1));
      throw std::runtime_error("still loading");
    }
    // The real service is called before this coroutine suspends. Captures belong to the lambda and
    // not to the coroutine's frame, so real must not be read after the co_await, when the lambda
    // may be gone. blobId is a by-value parameter and lives in the frame.
    QCoro::Task<QString> fetching = real(blobId);
    co_return co_await std::move(fetching);
  };
  return services;
}

void formatScenes(TourStage& stage, bool en) {
  // Expects the note from everyBlockDocument to be open in the shell, in the same language as en.
  BlockEditor& body = *shellEditor(stage).body();
  caretInto(body, en ? QStringLiteral("ship the beta") : QStringLiteral("выпустить бету"));
  stage.captureAt(QStringLiteral("editor-format-bold"), kDesktop);
  caretInto(body, en ? QStringLiteral("What to do") : QStringLiteral("Что сделать"));
  stage.captureAt(QStringLiteral("editor-format-heading"), kDesktop);

  const QString linked = en ? QStringLiteral("read the feedback") : QStringLiteral("читать отзывы");
  // find returns a cursor with the match selected, and setting it on the body selects the linked
  // words, which editSelectionLink then works on.
  body.setTextCursor(body.document()->find(linked));
  body.editSelectionLink();
  // Asks for a visible dialog and not just for one that exists, since a closed dialog may still be
  // a child of the window for a while.
  const auto dialogOpen = [&] {
    for (const QWidget* dialog : stage.window().findChildren<QWidget*>(QStringLiteral("link-dialog"))) {
      if (dialog->isVisible()) return true;
    }
    return false;
  };
  TourStage::waitFor(dialogOpen, "the link dialog");
  TourStage::settle();
  stage.captureAt(QStringLiteral("editor-link-dialog"), kDesktop);
  // The dialog is left through its cancel button, and the wait below keeps it out of the pictures
  // that follow.
  QTest::mouseClick(stage.find(QStringLiteral("link-dialog-cancel")), Qt::LeftButton);
  TourStage::waitFor([&] { return !dialogOpen(); }, "the link dialog to close");
}

// Stops at the first block whose url begins with "https:". In mediaDocument that is azulejos.jpg;
// bridge.jpg does not match because its address begins with "http:". Without a match the caret
// stays where it was.
void caretOnWebPicture(BlockEditor& body) {
  for (QTextBlock block = body.document()->begin(); block.isValid(); block = block.next()) {
    const DocJson data = blockInfo(block).data;
    // Blocks without a url are passed over first: data is const, where [] needs the key to exist,
    // and get<std::string> throws for a value that is not a string.
    if (!data.contains("url") || !data["url"].is_string()) continue;
    if (!QString::fromStdString(data["url"].get<std::string>()).startsWith(QLatin1String("https:"))) continue;
    QTextCursor caret(block);
    body.setTextCursor(caret);
    // The offscreen window is never activated by a window manager; the focus ring shows only in an active one.
    QApplication::setActiveWindow(body.window());
    body.setFocus();
    body.ensureCursorVisible();
    return;
  }
}

// Works on two notes in turn: a trip note with pictures in every state, captured at both widths
// and under the export dialog, and a packing note whose two attachments are really stored, so that
// its export can run to the end.
void mediaScenes(TourStage& stage, NotesSession& session, bool en) {
  QTemporaryDir files;
  // files must outlive the two addAttachment calls below, which read from it.
  const QString photoPath = writePicture(files, QStringLiteral("douro-sunset.png"), {1600, 900});
  const QString pdfPath = QDir(files.path()).filePath(QStringLiteral("itinerary.pdf"));
  {
    // The inner scope closes the file before it is attached. resize gives it 1'572'864 bytes, 1.5
    // MiB, so the card has a size to show without any content being written.
    QFile pdf(pdfPath);
    pdf.open(QIODevice::WriteOnly);
    pdf.resize(1'572'864);
  }
  // Awaited before the note is written, since mediaDocument needs the ids that come back.
  const BlobInfo photo = test::awaitTask(session.addAttachment(photoPath, QStringLiteral("douro-sunset.png")));
  const BlobInfo itinerary = test::awaitTask(session.addAttachment(pdfPath, QStringLiteral("itinerary.pdf")));
  Note trip = session.createNote(std::nullopt);
  trip.title = en ? QStringLiteral("Porto") : QStringLiteral("Порту");
  trip.doc = mediaDocument(en, photo, itinerary);
  session.saveNote(trip);

  NotesNav::instance().openNote(trip.id);
  stage.setWidth(kDesktop);
  // The services go to the editor that is now open, so this comes after openNote. The longer
  // settle that follows gives the stored photo time to load and the missing one time to fail.
  shellEditor(stage).setAttachmentServices(slowServices(session));
  TourStage::settle(std::chrono::milliseconds(1500));
  stage.captureAt(QStringLiteral("editor-attachments"), kDesktop);
  // Scrolls to the end of the note, where the attachment cards stand below the pictures.
  shellEditor(stage).body()->verticalScrollBar()->setValue(shellEditor(stage).body()->verticalScrollBar()->maximum());
  TourStage::settle();
  stage.captureAt(QStringLiteral("editor-attachments-cards"), kDesktop);
  // The caret on the web picture's placeholder: the keyboard's way to load it.
  caretOnWebPicture(*shellEditor(stage).body());
  TourStage::settle();
  stage.captureAt(QStringLiteral("editor-attachments-web-focused"), kDesktop);
  {
    PhonePage phone(stage, session, trip.id);
    // The phone page has an editor of its own, which needs the slow services as well, or the
    // loading picture would be handled like any other.
    phone.editor().setAttachmentServices(slowServices(session));
    TourStage::settle(std::chrono::milliseconds(1500));
    phone.capture(QStringLiteral("editor-attachments"));
  }

  // The export dialog as the desktop shows it, then the toast after a finished export.
  NotesNav::instance().openNote(trip.id);
  stage.setWidth(kDesktop);
  // The task is not awaited: the export is held up by its file dialog, which stays open until the
  // code below rejects it.
  shellEditor(stage).runMenuAction(NoteAction::exportMarkdown);
  QFileDialog* dialog = nullptr;
  TourStage::waitFor(
      [&] {
        // The dialog is a window of its own and so is looked for among the application's top-level
        // widgets. The predicate also stores it for the steps below.
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (auto* found = qobject_cast<QFileDialog*>(top); found && found->isVisible()) dialog = found;
        }
        return dialog != nullptr;
      },
      "the export dialog");
  // Shown inside the window for the picture; the desktop puts it in a window of its own over the editor.
  dialog->setParent(&stage.window(), Qt::Widget);
  // As a child widget the dialog no longer paints a window background by itself, and the editor
  // would show through it.
  dialog->setAutoFillBackground(true);
  QPalette surface = dialog->palette();
  surface.setColor(QPalette::Window, QColor(0x1a, 0x00, 0x08));
  dialog->setPalette(surface);
  dialog->resize(760, 480);
  dialog->move((stage.window().width() - dialog->width()) / 2, 150);
  // setParent hides a widget, even one that was visible, so the dialog has to be shown again.
  dialog->show();
  TourStage::settle();
  stage.captureAt(QStringLiteral("editor-export-dialog"), kDesktop);
  // Rejecting closes the dialog without a file chosen, which lets the waiting export finish.
  dialog->reject();
  dialog->deleteLater(); // reparented into the window for the picture, it would stay in its focus chain
  TourStage::settle();

  // A note whose attachments are all on the device exports with them; the toast says so.
  Note packing = session.createNote(std::nullopt);
  packing.title = en ? QStringLiteral("Packing list") : QStringLiteral("Что взять");
  packing.doc = Json{
      {"document",
       Json{{"type", "page"},
            {"children", Json::array({block("paragraph", text(t(en, "Билеты и маршрут:", "Tickets and route:"))),
                                      attachmentNode(itinerary.id.toStdString(), itinerary.mime.toStdString(),
                                                     itinerary.name.toStdString(), itinerary.size)
                                          .toJson(),
                                      blobImageNode(photo.id.toStdString(), photo.name.toStdString()).toJson()})}}}};
  // Saved before it is opened, so that the editor finds the finished document under this id.
  session.saveNote(packing);
  NotesNav::instance().openNote(packing.id);
  TourStage::settle();
  QTemporaryDir out;
  DesktopFiles desktop = DesktopFiles::qt();
  // Answers with a fixed path in the temporary folder in place of a dialog, so this export runs
  // through without anyone choosing a file. The path is captured by value and returned before any
  // suspension.
  desktop.chooseSaveFile = [target = QDir(out.path()).filePath(QStringLiteral("Packing"))](
                               QWidget*, QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
    co_return target;
  };
  connectNoteExport(shellEditor(stage), session, desktop);
  shellEditor(stage).setAttachmentServices(AttachmentServices::forSession(session));
  shellEditor(stage).runMenuAction(NoteAction::exportMarkdown);
  // The photo is the last block of the note. Its copy in the attachments folder beside the chosen
  // file is taken as the sign that the export has got that far; the settle after it leaves time
  // for the toast.
  TourStage::waitFor(
      [&] { return QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("attachments/") + photo.name)); },
      "the export", std::chrono::seconds(30));
  TourStage::settle(std::chrono::milliseconds(500));
  stage.captureAt(QStringLiteral("editor-export-done"), kDesktop);
  // Cleared here so that the toast does not show in later pictures.
  stage.dismissToasts();
}

// Takes QString where text takes const char*, because mergeScenes also searches for its words in
// the notes and the editor. Each text becomes one paragraph, in the order given.
Json paragraphs(std::initializer_list<QString> texts) {
  Json children = Json::array();
  for (const QString& value : texts)
    children.push_back(block("paragraph", Json{{"delta", Json::array({Json{{"insert", value.toStdString()}}})}}));
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// Edits from a second device of the same account: one merged by the sync engine, and one met
// by the open editor in the very words being typed (both versions shown in place, and a toast).
void mergeScenes(TourStage& stage, NotesSession& session, const QString& user, bool en) {
  // Returns a QString made from UTF-8, unlike the other helpers of this name, so that the result
  // can be used in searches.
  const auto t = [en](const char* ru, const char* english) { return QString::fromUtf8(en ? english : ru); };
  Note trip = session.createNote(std::nullopt);
  trip.title = t("Поездка", "Trip");
  trip.doc = paragraphs(
      {t("Купить билеты до пятницы", "Buy the tickets by Friday"), t("Отель у вокзала", "Hotel near the station")});
  session.saveNote(trip);
  Note packing = session.createNote(std::nullopt);
  packing.title = t("Багаж", "Luggage");
  packing.doc = paragraphs({t("Паспорт, зарядка", "Passport, charger")});
  session.saveNote(packing);
  // Both notes must be uploaded before the second device signs in, as the wait below lasts until
  // it has them both.
  test::awaitTask(session.sync().syncNow());

  // Asking the stage for the same user again gives the account's second device. It unlocks the
  // vault with the password, since the vault was already created by the first.
  test::SessionDevice& other = stage.device(user);
  other.signIn();
  test::awaitTask(other->unlockWithPassword(kPassword));
  TourStage::waitFor([&] { return other->note(trip.id) && other->note(packing.id); }, "the second device's sync");

  // Both devices change the packing list while this one is not syncing; its next run merges the two.
  test::awaitTask(session.sync().stop());
  // Both edits start from the same synced text. This device adds the umbrella to the first
  // paragraph; the other keeps that paragraph and adds one about snacks. The merged note must hold
  // both.
  Note mine = *session.note(packing.id);
  mine.doc = paragraphs({t("Паспорт, зарядка, зонт", "Passport, charger, umbrella")});
  session.saveNote(mine);
  Note theirs = *other->note(packing.id);
  theirs.doc = paragraphs({t("Паспорт, зарядка", "Passport, charger"), t("Еда в поезд", "Snacks for the train")});
  other->saveNote(theirs);
  // The other device uploads while this one is stopped, so when syncing starts again it meets a
  // remote change and an unsent local one together.
  test::awaitTask(other->sync().syncNow());
  session.sync().start();
  TourStage::waitFor(
      [&] {
        // Both words must be there: the umbrella alone is the local text before the merge, and the
        // snacks alone would mean the local edit was lost.
        const QString text = session.note(packing.id)->plainText();
        return text.contains(t("зонт", "umbrella")) && text.contains(t("Еда", "Snacks"));
      },
      "the merge of the packing list");

  // The same word changed in the open editor and on the other device.
  NotesNav::instance().openNote(trip.id);
  stage.setWidth(kDesktop);
  BlockEditor& body = *shellEditor(stage).body();
  const QString day = t("пятницы", "Friday");
  QTextCursor word(body.document());
  // The index within the first block can serve as a document position because that block starts at
  // 0. In "Buy the tickets by Friday" the word begins at 19, and the six characters selected next
  // end at 25.
  word.setPosition(static_cast<int>(body.document()->firstBlock().text().indexOf(day)));
  word.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, static_cast<int>(day.size()));
  body.setFocus();
  body.setTextCursor(word);
  // The first key replaces the selected day and the rest follow it, so the line reads "Buy the
  // tickets by Wednesday". The note is not saved by hand here: the remote change is to arrive
  // while the editor holds these words.
  for (const QChar ch : t("среды", "Wednesday")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&body, &press);
  }
  // Changes the same word from the other device's own copy. The hotel paragraph is repeated
  // unchanged, so the two sides differ in the day alone.
  Note changed = *other->note(trip.id);
  changed.doc = paragraphs(
      {t("Купить билеты до четверга", "Buy the tickets by Thursday"), t("Отель у вокзала", "Hotel near the station")});
  other->saveNote(changed);
  test::awaitTask(other->sync().syncNow());
  // Looks at the editor's text and not at the stored note, since the picture is of the merge as it
  // appears in the open body. It relies on syncing having been started again above.
  TourStage::waitFor([&] { return body.toPlainText().contains(t("четверга", "Thursday")); },
                     "the merge in the open editor");
  TourStage::settle(std::chrono::milliseconds(500));
  stage.captureAt(QStringLiteral("editor-merged"), kDesktop);
  stage.dismissToasts();
}

// The tag field open with its completion list (tags of another note offered), at a desktop and a phone width, and the
// note menu with its PDF and print entries.
void tagAndMenuScenes(TourStage& stage, NotesSession& session, const QString& noteId, bool en) {
  // This note exists to supply tags: "plans 2026" matches the typed "pl", while "travel" does not.
  Note other = session.createNote(std::nullopt);
  other.title = en ? QStringLiteral("Trip to Porto") : QStringLiteral("Поездка в Порту");
  other.tags = en ? QStringList{QStringLiteral("travel"), QStringLiteral("plans 2026")}
                  : QStringList{QStringLiteral("путешествия"), QStringLiteral("планы 2026")};
  session.saveNote(other);
  NotesNav::instance().openNote(noteId);
  const auto openTagField = [en](NoteEditor& editor) {
    editor.tagChips()->openField();
    TourStage::settle();
    // In Russian this types an empty string, which does nothing; the query is set below.
    QTest::keyClicks(editor.tagChips()->field(), en ? QStringLiteral("pl") : QString());
    // Key clicks cannot carry Cyrillic: the Russian query is typed as the field's text and completed by hand.
    if (!en) {
      // Text set from code does not start the completer the way typing does, so the prefix is set
      // and the list opened explicitly.
      editor.tagChips()->field()->setText(QStringLiteral("пл"));
      editor.tagChips()->completer()->setCompletionPrefix(QStringLiteral("пл"));
      editor.tagChips()->completer()->complete();
    }
    TourStage::settle();
    // The popup is a window of its own, so it is handed to captureWithPopups to appear in the
    // picture.
    return QList<QWidget*>{editor.tagChips()->completer()->popup()};
  };
  stage.setWidth(kDesktop);
  stage.captureWithPopups(QStringLiteral("editor-tags"), openTagField(shellEditor(stage)));
  // The query is cleared before Escape, so that no half-typed tag is left behind in the field.
  shellEditor(stage).tagChips()->field()->clear();
  QTest::keyClick(shellEditor(stage).tagChips()->field(), Qt::Key_Escape);
  {
    PhonePage phone(stage, session, noteId);
    stage.captureWithPopups(QStringLiteral("editor-tags"), openTagField(phone.editor()));
    phone.editor().tagChips()->field()->clear();
    QTest::keyClick(phone.editor().tagChips()->field(), Qt::Key_Escape);
  }
  stage.setWidth(kDesktop);
  TourStage::settle();
  // By now the phone page is gone, so the button found by name is the one in the shell.
  QTest::mouseClick(stage.find(QStringLiteral("note-menu-button")), Qt::LeftButton);
  TourStage::settle();
  NoteMenu* menu = shellEditor(stage).header()->openMenu();
  stage.captureWithPopups(QStringLiteral("editor-note-menu"), {menu});
  if (menu != nullptr) menu->close();
  TourStage::settle();
}

// Prepares one account and runs the scenes on it in order. Later scenes use the session, the
// mounted shell and the notes that earlier steps left behind, so moving one means checking what it
// expects to be open.
void editorScenes(TourStage& stage) {
  const QString user = stage.freshUser(QStringLiteral("editor"));
  test::SessionDevice& device = stage.device(user);
  device.signIn();
  // The vault has to exist before the session is used to create notes.
  test::awaitTask(device->createVault(kPassword));
  NotesSession& session = device.session();
  const bool en = stage.language() == QLatin1String("en");
  seedVault(session, stage.language());
  Note rich = session.createNote(std::nullopt);
  rich.title = en ? QStringLiteral("Quarter plans") : QStringLiteral("Планы на квартал");
  rich.doc = everyBlockDocument(en);
  rich.pinned = true;
  rich.tags = en ? QStringList{QStringLiteral("work"), QStringLiteral("plans 2027")}
                 : QStringList{QStringLiteral("работа"), QStringLiteral("планы 2027")};
  session.saveNote(rich);
  stage.mount(session);

  // No note id means no open note, which gives the empty state.
  NotesNav::instance().openNote(std::nullopt);
  stage.captureAt(QStringLiteral("editor-empty"), kDesktop);

  NotesNav::instance().openNote(rich.id);
  stage.setWidth(kDesktop);
  stage.captureAt(QStringLiteral("editor-blocks"), kDesktop);
  stage.captureAt(QStringLiteral("editor-blocks"), kTablet);
  // The Russian query differs from the English one because the menu is filtered by the words of
  // the interface language.
  typeAtEnd(*shellEditor(stage).body(), QStringLiteral("/") + (en ? QStringLiteral("list") : QStringLiteral("спис")));
  stage.captureAt(QStringLiteral("editor-slash"), kDesktop);
  // Takes the typed query back out, so that the next scenes work on the note as it was seeded.
  shellEditor(stage).body()->undo();
  formatScenes(stage, en);
  {
    // The block ends the phone page before the shell is used again.
    PhonePage phone(stage, session, rich.id);
    phone.capture(QStringLiteral("editor-blocks"));
    typeAtEnd(*phone.editor().body(), QStringLiteral("/h"));
    phone.capture(QStringLiteral("editor-slash"));
    phone.editor().body()->undo();
  }

  tagAndMenuScenes(stage, session, rich.id, en);
  mediaScenes(stage, session, en);

  Note old = session.createNote(std::nullopt);
  old.title = en ? QStringLiteral("Old draft") : QStringLiteral("Старый черновик");
  // Written out as raw JSON, with the same page envelope and a single paragraph.
  old.doc = Json::parse(
      en ? R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Ideas that did not make it."}]}}]}})"
         : R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Идеи, которые не вошли."}]}}]}})");
  session.saveNote(old);
  // The note is read back from the session, so what goes to the trash is its saved state.
  session.trashNote(*session.note(old.id));
  NotesNav::instance().openNote(old.id);
  stage.setWidth(kDesktop);
  stage.captureAt(QStringLiteral("editor-trash"), kDesktop);
  {
    PhonePage phone(stage, session, old.id);
    phone.capture(QStringLiteral("editor-trash"));
  }

  mergeScenes(stage, session, user, en);
}

// The variable is there for its initialiser, which registers the scenes as the program starts. It
// has internal linkage, so other pages can use the same name.
const bool registered = addFeature(40, QStringLiteral("editor"), {{QStringLiteral("editor"), editorScenes}});

} // namespace
} // namespace velmo::tour

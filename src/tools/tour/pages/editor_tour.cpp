// The note editor: every block type nested three levels deep, the slash menu open and filtered, a note in the
// trash and the empty state, at a desktop and a phone width.

#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/ui/obsidian_background.h"
#include "features/editor/block_editor.h"
#include "features/editor/note_editor.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

namespace velmo::tour {
namespace {

constexpr int kDesktop = 1280;
constexpr int kPhone = 400;

Json text(const char* value) {
  return Json{{"delta", Json::array({Json{{"insert", value}}})}};
}

Json block(const char* type, Json data, Json children = Json::array()) {
  Json out = Json::object();
  out["type"] = type;
  if (!children.empty()) out["children"] = std::move(children);
  out["data"] = std::move(data);
  return out;
}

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
  const auto t = [en](const char* ru, const char* english) { return en ? english : ru; };
  Json heading1 = text(t("Планы на квартал", "Quarter plans"));
  heading1["level"] = 1;
  Json heading2 = text(t("Что сделать", "What to do"));
  heading2["level"] = 2;
  Json checked = text(t("Собрать отзывы", "Collect feedback"));
  checked = Json{{"checked", true}, {"delta", checked["delta"]}};
  Json open = Json{{"checked", false}, {"delta", text(t("Обновить дорожную карту", "Update the roadmap"))["delta"]}};
  Json nestedTodo = Json{{"checked", false}, {"delta", text(t("Сверить сроки", "Check the dates"))["delta"]}};
  Json deepTodo = Json{{"checked", true}, {"delta", text(t("С командой", "With the team"))["delta"]}};
  Json table = block("table", Json{{"colsLen", 2},
                                   {"rowsLen", 2},
                                   {"colDefaultWidth", 160.0},
                                   {"rowDefaultHeight", 40.0},
                                   {"colMinimumWidth", 40.0}});
  const char* cells[2][2] = {{t("Этап", "Stage"), t("Альфа", "Alpha")}, {t("Срок", "Due"), t("Май", "May")}};
  for (int col = 0; col < 2; ++col) {
    for (int row = 0; row < 2; ++row) {
      table["children"].push_back(block("table/cell", Json{{"colPosition", col}, {"rowPosition", row}},
                                        Json::array({block("paragraph", text(cells[col][row]))})));
    }
  }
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
  PhonePage(TourStage& stage, NotesSession& session, const QString& noteId) : stage_(stage) {
    stage.setWidth(kPhone);
    editor_ = new NoteEditor(noteId, session, NotesNav::instance());
    editor_->setLeavePage([] {});
    page_ = new ObsidianBackground(editor_, &stage.window());
    page_->setGeometry(stage.window().rect());
    page_->show();
    page_->raise();
    TourStage::settle();
  }
  ~PhonePage() { delete page_; }
  PhonePage(const PhonePage&) = delete;
  PhonePage& operator=(const PhonePage&) = delete;

  NoteEditor& editor() { return *editor_; }
  void capture(const QString& name) { stage_.captureAt(name, kPhone); }

private:
  TourStage& stage_;
  NoteEditor* editor_;
  ObsidianBackground* page_;
};

// Puts the caret in the last (empty) paragraph and types into the body.
void typeAtEnd(BlockEditor& body, const QString& typed) {
  body.setFocus();
  body.moveCursor(QTextCursor::End);
  for (const QChar ch : typed) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&body, &press);
  }
  TourStage::settle();
}

NoteEditor& shellEditor(TourStage& stage) {
  return *stage.find<NoteEditor>(QStringLiteral("note-editor"));
}

void editorScenes(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("editor")));
  device.signIn();
  test::awaitTask(device->createVault(QStringLiteral("Wine cellar road 42")));
  NotesSession& session = device.session();
  const bool en = stage.language() == QLatin1String("en");
  seedVault(session, stage.language());
  Note rich = session.createNote(std::nullopt);
  rich.title = en ? QStringLiteral("Quarter plans") : QStringLiteral("Планы на квартал");
  rich.doc = everyBlockDocument(en);
  rich.pinned = true;
  session.saveNote(rich);
  stage.mount(session);

  NotesNav::instance().openNote(std::nullopt);
  stage.captureAt(QStringLiteral("editor-empty"), kDesktop);

  NotesNav::instance().openNote(rich.id);
  stage.setWidth(kDesktop);
  stage.captureAt(QStringLiteral("editor-blocks"), kDesktop);
  typeAtEnd(*shellEditor(stage).body(), QStringLiteral("/") + (en ? QStringLiteral("list") : QStringLiteral("спис")));
  stage.captureAt(QStringLiteral("editor-slash"), kDesktop);
  shellEditor(stage).body()->undo();
  {
    PhonePage phone(stage, session, rich.id);
    phone.capture(QStringLiteral("editor-blocks"));
    typeAtEnd(*phone.editor().body(), QStringLiteral("/h"));
    phone.capture(QStringLiteral("editor-slash"));
    phone.editor().body()->undo();
  }

  Note old = session.createNote(std::nullopt);
  old.title = en ? QStringLiteral("Old draft") : QStringLiteral("Старый черновик");
  old.doc = Json::parse(
      en ? R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Ideas that did not make it."}]}}]}})"
         : R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Идеи, которые не вошли."}]}}]}})");
  session.saveNote(old);
  session.trashNote(*session.note(old.id));
  NotesNav::instance().openNote(old.id);
  stage.setWidth(kDesktop);
  stage.captureAt(QStringLiteral("editor-trash"), kDesktop);
  {
    PhonePage phone(stage, session, old.id);
    phone.capture(QStringLiteral("editor-trash"));
  }
}

const bool registered = addFeature(40, QStringLiteral("editor"), {{QStringLiteral("editor"), editorScenes}});

} // namespace
} // namespace velmo::tour

/*
 * Turns fixed tables of folders, notes and tasks into entries of a session, taking the Russian or
 * the English text of each row. Folders come first, because a note row names its folder by index
 * and the id exists only once the folder is created. Notes and tasks follow in table order, and
 * the id of the first note goes back to the caller.
 */
#include "tour/tour_seed.h"

#include "core/state/notes_session.h"

#include <QDate>
#include <nlohmann/json.hpp>

namespace velmo::tour {

namespace {

struct SeedNote {
  const char* ru;
  const char* en;
  int folder; // index into the folders, -1 for none
  const char* bodyRu;
  const char* bodyEn;
  bool pinned;
};

struct SeedTask {
  const char* ru;
  const char* en;
  int dueInDays; // 999 for no due date
  bool high;
};

const char* const kFoldersRu[] = {"Работа", "Дом", "Путешествия"};
const char* const kFoldersEn[] = {"Work", "Home", "Travel"};

// The first row supplies the note the scenes open, so moving another row to the top changes their
// pictures.
const SeedNote kNotes[] = {
    {"План запуска", "Launch plan", 0, "Сроки, ответственные и риски по каждому этапу.",
     "Dates, owners and risks for every stage.", true},
    {"Встреча с дизайнерами", "Design review", 0, "Новая палитра, иконки и экран входа.",
     "New palette, icons and the sign-in screen.", false},
    {"Список покупок", "Groceries", 1, "Хлеб, сыр, оливки, вино к ужину.", "Bread, cheese, olives, wine for dinner.",
     false},
    {"Лиссабон в мае", "Lisbon in May", 2, "Трамвай 28, Белен, закат на Мирадору.",
     "Tram 28, Belém, sunset at the miradouro.", false},
    {"Идеи для книги", "Book ideas", -1, "Роман о городе, где все заметки оживают.",
     "A novel about a city where every note comes alive.", false},
};

const SeedTask kTasks[] = {
    {"Отправить отчёт", "Send the report", 0, true},
    {"Позвонить в банк", "Call the bank", 0, false},
    {"Забронировать отель", "Book the hotel", 3, false},
    {"Обновить резюме", "Update the CV", 999, false},
};

// A document of one paragraph holding `text`.
Json paragraphDoc(const QString& text) {
  // Only the text of the first block is replaced; the rest stays as emptyDoc() builds it.
  Json doc = Note::emptyDoc();
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json{{"insert", text.toStdString()}}});
  return doc;
}

} // namespace

SeededVault seedVault(NotesSession& session, const QString& language) {
  // Anything but exactly "en" gets the Russian texts.
  const bool en = language == QLatin1String("en");
  QStringList folderIds;
  // The bound must match both folder arrays and the indices 0 to 2 used in kNotes.
  for (int i = 0; i < 3; ++i) {
    folderIds.append(session.createFolder(QString::fromUtf8(en ? kFoldersEn[i] : kFoldersRu[i])).id);
  }
  SeededVault seeded;
  for (const SeedNote& seed : kNotes) {
    Note note = session.createNote(seed.folder < 0 ? std::nullopt : std::optional<QString>(folderIds[seed.folder]));
    note.title = QString::fromUtf8(en ? seed.en : seed.ru);
    note.doc = paragraphDoc(QString::fromUtf8(en ? seed.bodyEn : seed.bodyRu));
    note.pinned = seed.pinned;
    session.saveNote(note);
    if (seeded.openNote.isEmpty()) seeded.openNote = note.id;
  }
  for (const SeedTask& seed : kTasks) {
    // Due dates count from today: 3 on the 10th gives the 13th, and 999 gives no date.
    Task task = session.createTask(
        QString::fromUtf8(en ? seed.en : seed.ru),
        seed.dueInDays == 999 ? std::nullopt : std::optional<QDate>(QDate::currentDate().addDays(seed.dueInDays)));
    if (seed.high) {
      task.priority = TaskPriority::high;
      session.saveTask(task);
    }
  }
  return seeded;
}

} // namespace velmo::tour

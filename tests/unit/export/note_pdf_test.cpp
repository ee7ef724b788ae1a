/*
 * These tests export notes to PDF and inspect the result from outside, with the command line tools
 * of poppler. Small builders put together the JSON of a note, the fixture exports it into a
 * temporary folder, and the helpers read back page count, paper size, text, images and a rendered
 * page. Checks go by what a reader of the PDF would find, so they allow for differences in spacing
 * and layout. The tools must be installed, or the tests that call them fail.
 */
#include "features/export/markdown_export.h"
#include "features/export/note_pdf.h"
#include "features/export/note_printout.h"
#include "support/await_task.h"
#include "unit/editor/test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Runs one of poppler's tools and gives what it printed; fails the test when it cannot run.
QString run(const QString& program, const QStringList& arguments) {
  // waitForFinished gives false both when the program cannot start and when it is still running
  // after 30 seconds. ADD_FAILURE is used because ASSERT cannot leave a function that returns a
  // value; the test goes on with an empty string.
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " did not run (poppler-utils is in scripts/deps): "
                  << process.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives -1 when pdfinfo printed no page line, so a failed run cannot pass for a real count.
int pageCount(const QString& pdf) {
  const QRegularExpressionMatch pages =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
  return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// Takes the rest of the line, where pdfinfo puts the name of a paper it knows after the
// measurements. Without a match the result is empty, and the contains() checks fail.
QString pageSize(const QString& pdf) {
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
  return size.captured(1).trimmed();
}

// Pages count from 1. A `last` of 0 leaves out the -l option, which makes pdftotext read to the
// end of the document. The final "-" sends the text to standard output, where run() picks it up.
QString pageText(const QString& pdf, int first = 1, int last = 0) {
  QStringList arguments{QStringLiteral("-f"), QString::number(first)};
  if (last > 0) arguments << QStringLiteral("-l") << QString::number(last);
  arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8") << pdf << QStringLiteral("-");
  return run(QStringLiteral("pdftotext"), arguments);
}

// With null attributes the key is left out altogether and not written as null.
Json textRun(const std::string& text, const Json& attributes = nullptr) {
  Json run{{"insert", text}};
  if (!attributes.is_null()) run["attributes"] = attributes;
  return run;
}

// The text always becomes a single run, and a "delta" already in `data` is replaced. Blocks with
// mixed formatting have to be written out by hand, as the first test does. An empty `children` is
// left out of the block.
Json textBlock(const std::string& type, const std::string& text, Json data = Json::object(),
               Json children = Json::array()) {
  data["delta"] = Json::array({textRun(text)});
  Json block{{"type", type}};
  if (!children.empty()) block["children"] = std::move(children);
  block["data"] = std::move(data);
  return block;
}

// The row comes first in the arguments. The text sits in a paragraph inside the cell, not in the
// cell's own data.
Json cell(int row, int column, const std::string& text) {
  return Json{{"type", "table/cell"},
              {"children", Json::array({textBlock("paragraph", text)})},
              {"data", {{"colPosition", column}, {"rowPosition", row}}}};
}

// `children` has to be a JSON array, even for a note without blocks.
Note noteWith(const QString& title, Json children) {
  Note note = Note::create();
  note.title = title;
  note.doc = Json{{"document", {{"type", "page"}, {"children", std::move(children)}}}};
  return note;
}

class NotePdfTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::ensureGuiApp(); }

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The format has no alpha channel. A picture with transparency can be stored with a separate
    // mask, which pdfimages lists as a row of its own and which would upset the count in the first
    // test.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x60, 0xC0));
    picturePath = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(picturePath));
    sources.english = true;
    // Only "pic" has a file. Any other id throws, which is how the first test gets a picture that
    // cannot be loaded.
    sources.attachmentFile = [this](const QString& blobId) -> QCoro::Task<QString> {
      if (blobId != QLatin1String("pic")) throw ExportError("not on this device");
      co_return picturePath;
    };
  }

  // `name` may come without an extension: the default "note" ends up as note.pdf. The path
  // returned is the one that was really written.
  QString exportPdf(const Note& note, const QLocale& locale, const QString& name = QStringLiteral("note")) {
    return test::awaitTask(exportNotePdfTo(dir.filePath(name), note, sources, locale));
  }

  QTemporaryDir dir;
  QString picturePath;
  ExportSources sources;
};

TEST_F(NotePdfTest, ThePageShowsEveryKindOfBlockAsTheNoteDoes) {
  // The second numbered item has no number of its own and is expected to carry on from 4 to 5. Of
  // the two pictures, "pic" can be loaded and "gone" cannot, so one is drawn and the other shows
  // its name in brackets.
  Note note = noteWith(
      QStringLiteral("Spring plan"),
      Json::array({
          textBlock("heading", "Goals", {{"level", 1}}),
          Json{{"type", "paragraph"},
               {"data",
                {{"delta", Json::array({textRun("Plain, "), textRun("bold", {{"bold", true}}),
                                        textRun(" and a link", {{"href", "https://example.org"}})})}}}},
          textBlock("bulleted_list", "outer", {}, Json::array({textBlock("bulleted_list", "inner")})),
          textBlock("numbered_list", "fourth", {{"number", 4}}),
          textBlock("numbered_list", "fifth"),
          textBlock("todo_list", "done item", {{"checked", true}}),
          textBlock("todo_list", "open item", {{"checked", false}}),
          textBlock("quote", "A quoted line"),
          textBlock("code", "int main() {\n  return 0;\n}", {{"language", "cpp"}}),
          Json{{"type", "divider"}},
          Json{{"type", "table"},
               {"children", Json::array({cell(0, 0, "a1"), cell(0, 1, "b1"), cell(1, 0, "a2"), cell(1, 1, "b2")})},
               {"data", {{"colsLen", 2}, {"rowsLen", 2}}}},
          Json{{"type", "image"}, {"data", {{"url", "vn://blob/pic"}, {"name", "blue.png"}}}},
          Json{{"type", "image"}, {"data", {{"url", "vn://blob/gone"}, {"name", "lost.png"}}}},
          Json{{"type", "attachment"},
               {"data", {{"blobId", "f1"}, {"name", "report.pdf"}, {"size", 2048}, {"mime", "application/pdf"}}}},
      }));
  note.tags = {"work", "plans 2027"};
  const QString pdf = exportPdf(note, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(pdf.endsWith(QLatin1String("note.pdf")));
  EXPECT_EQ(pageCount(pdf), 1);
  EXPECT_TRUE(pageSize(pdf).contains(QLatin1String("letter"))) << pageSize(pdf).toStdString();

  // Lines as the reader of the PDF finds them, white space run together.
  const QString text = pageText(pdf).simplified();
  // simplified() turns line breaks into spaces, so a phrase matches wherever the layout breaks it.
  // The attachment text stops after the 2 that stands for 2048 bytes, which leaves the spelling of
  // the unit open.
  for (const char* expected :
       {"Spring plan", "work · plans 2027", "Goals", "Plain, bold and a link", "• outer", "◦ inner", "4. fourth",
        "5. fifth", "☑ done item", "☐ open item", "A quoted line", "int main() {", "return 0;", "a1", "b2",
        "[Picture: lost.png]", "Attachment: report.pdf · 2"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n---\n" << text.toStdString();
  }
  // The pattern is tied to the end, so the page number has to be the last text on the page.
  // pdftotext ends each page with a form feed, which simplified() has already removed.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("1 ?/ ?1$")))) << "the page number at the foot";
  EXPECT_FALSE(text.contains(QLatin1String("blue.png"))) << "a picture that is there is drawn, not named";
  // The picture itself is in the file.
  const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  EXPECT_EQ(images.count(QLatin1Char('\n')), 3) << images.toStdString(); // two heading lines, one picture

  // Light page: white paper around dark text, whatever the screen's theme.
  const QString prefix = dir.filePath(QStringLiteral("page"));
  // With -singlefile the output is named after the prefix alone, without a page number, so the
  // name read below is known. 30 dots per inch is enough for looking at the paper's colour.
  run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-singlefile"), pdf, prefix});
  const QImage page(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  // Both points lie a few pixels in from opposite corners, within the margins, where nothing but
  // paper should show.
  EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(page.pixelColor(page.width() - 3, page.height() - 3), QColor(Qt::white));
}

TEST_F(NotePdfTest, ALongNoteRunsOverNumberedPagesOnThePaperOfTheLocale) {
  Json children = Json::array();
  for (int i = 1; i <= 400; ++i)
    children.push_back(textBlock("paragraph", "Paragraph number " + std::to_string(i) + " of the long note."));
  const QString pdf = exportPdf(noteWith(QStringLiteral("Long"), children), QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_TRUE(pageSize(pdf).contains(QLatin1String("A4"))) << pageSize(pdf).toStdString();
  const int pages = pageCount(pdf);
  ASSERT_GT(pages, 3);
  // The last page is read alone, so that the end of the text is the end of that page.
  const QString last = pageText(pdf, pages, pages);
  // arg() fills both places of %1, so with 9 pages the pattern looks for "9 / 9", with or without
  // the spaces.
  EXPECT_TRUE(last.simplified().contains(QRegularExpression(QStringLiteral("%1 ?/ ?%1$").arg(pages))))
      << last.toStdString();
  EXPECT_TRUE(last.contains(QLatin1String("Paragraph number 400 of"))) << last.toStdString();
  const QString all = pageText(pdf);
  // The " of" after the number matters: without it, paragraph 40 would be found inside "Paragraph
  // number 400" even if it were lost.
  for (int i = 1; i <= 400; ++i)
    ASSERT_TRUE(all.contains(QStringLiteral("Paragraph number %1 of").arg(i))) << "lost between pages: " << i;
}

// The territory decides and not the language: French in Canada gets Letter, while English in the
// United Kingdom gets A4.
TEST_F(NotePdfTest, LetterWhereTheCountryUsesItA4Elsewhere) {
  const auto paper = [](QLocale::Language language, QLocale::Territory territory) {
    return NotePrintout::pageLayoutFor(QLocale(language, territory)).pageSize().id();
  };
  EXPECT_EQ(paper(QLocale::English, QLocale::UnitedStates), QPageSize::Letter);
  EXPECT_EQ(paper(QLocale::French, QLocale::Canada), QPageSize::Letter);
  EXPECT_EQ(paper(QLocale::English, QLocale::UnitedKingdom), QPageSize::A4);
  EXPECT_EQ(paper(QLocale::Russian, QLocale::Russia), QPageSize::A4);
}

// The two failures have different types, so a caller can tell a document that cannot be read from
// a file that cannot be written. The second path lies in folders that do not exist, and the export
// is expected to fail instead of making them.
TEST_F(NotePdfTest, ADocumentThatDoesNotReadOrAPathThatCannotBeWrittenFails) {
  Note broken = noteWith(QStringLiteral("x"), Json::array());
  broken.doc = Json::array();
  EXPECT_THROW(exportPdf(broken, QLocale::c()), DocumentFormatError);
  const Note fine = noteWith(QStringLiteral("x"), Json::array());
  EXPECT_THROW(test::awaitTask(exportNotePdfTo(dir.filePath(QStringLiteral("missing/dir/x.pdf")), fine, sources)),
               ExportError);
}

} // namespace
} // namespace velmo

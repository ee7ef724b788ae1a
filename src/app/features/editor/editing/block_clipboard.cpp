/*
 * Puts a selection on the clipboard in three forms and pastes the richest one that can be used.
 * The program's own format carries the blocks and is tried first, then HTML, then plain text;
 * inside a code block only plain text is read. Blocks go through a temporary document in both
 * directions, because the reader and writer work on whole documents while a cursor inserts
 * fragments.
 */
#include "features/editor/editing/block_clipboard.h"

#include "features/editor/editing/block_editing.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/html_import.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <optional>

namespace velmo {
namespace {

const QString kBlocksMime = QStringLiteral("application/x-velmo-blocks");

QString plainFromDocument(QString text) {
  // A line separator is a break inside one block; outside the program it becomes an ordinary
  // newline.
  text.replace(QChar(kLineSeparator), QLatin1Char('\n'));
  text.remove(QChar(kObjectReplacement));
  return text;
}

} // namespace

std::unique_ptr<QMimeData> mimeDataOf(const QTextCursor& cursor) {
  auto data = std::make_unique<QMimeData>();
  // Without a selection the result is an empty object, not null.
  if (!cursor.hasSelection()) return data;
  QTextDocument copy;
  QTextCursor(&copy).insertFragment(cursor.selection());
  data->setData(kBlocksMime, QByteArray::fromStdString(fromTextDocument(copy).toText()));
  data->setHtml(cursor.selection().toHtml());
  // selectedText() marks the ends of paragraphs with U+2029 instead of a newline.
  data->setText(plainFromDocument(cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))));
  return data;
}

bool holdsPastableText(const QMimeData& source) {
  return source.hasFormat(kBlocksMime) || source.hasHtml() || source.hasText();
}

void pasteInto(QTextCursor& cursor, const QMimeData& source) {
  const bool code = blockType(cursor.block()) == QLatin1String("code");
  std::optional<NoteDocument> blocks;
  if (!code && source.hasFormat(kBlocksMime)) blocks = NoteDocument::parse(source.data(kBlocksMime).toStdString());
  if (!code && !blocks && source.hasHtml()) blocks = documentFromHtml(source.html());
  cursor.beginEditBlock();
  if (isAtomicBlock(cursor.block())) leaveAtomicBlock(cursor);
  if (blocks && !blocks->root.children.empty()) {
    QTextDocument pasted;
    toTextDocument(*blocks, pasted);
    // A single text block without children flows into the paragraph at the caret; anything else
    // gets blocks of its own.
    const bool singleText = blocks->root.children.size() == 1 && blocks->root.children.front().hasText() &&
                            blocks->root.children.front().children.empty();
    // An empty block has length 1, its separator, so a new block is started only if the current
    // one holds something.
    if (!singleText && cursor.block().length() > 1) {
      cursor.insertBlock(cursor.block().blockFormat(), cursor.charFormat());
    }
    if (singleText) {
      cursor.insertFragment(QTextDocumentFragment(&pasted));
    } else {
      // The first pasted block keeps its own type: it replaces the empty block it lands in.
      const QTextBlockFormat first = pasted.firstBlock().blockFormat();
      // Noted before the insertion moves the cursor, so that the first pasted block can be found
      // again.
      const int at = cursor.position();
      cursor.insertFragment(QTextDocumentFragment(&pasted));
      QTextCursor(cursor.document()->findBlock(at)).setBlockFormat(first);
    }
  } else {
    QString text = source.text();
    // Reduces "\r\n" to "\n", so that the split leaves no stray characters.
    text.remove(QLatin1Char('\r'));
    if (code) {
      // Line separators keep the pasted lines in one code block: "a\nb" adds a line, not a block.
      cursor.insertText(text.replace(QLatin1Char('\n'), QChar(kLineSeparator)));
    } else {
      const QStringList lines = text.split(QLatin1Char('\n'));
      for (int i = 0; i < lines.size(); ++i) {
        // Each line after the first opens a block in the current format, so "a\n" ends with an
        // empty block.
        if (i > 0) cursor.insertBlock(cursor.block().blockFormat(), cursor.charFormat());
        cursor.insertText(lines.at(i));
      }
    }
  }
  cursor.endEditBlock();
}

} // namespace velmo

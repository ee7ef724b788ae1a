#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

// A query as typed, split into what it asks for: words that must start words of the item, "exact phrases",
// -words the item must not hold, in:folder (the folder or one inside it, by the start of its name) and #tag (a tag
// starting so). All of them combine: an item must satisfy every one.
struct SearchQuery {
  // A word of the query. `start` and `length` place it in `typed`.
  struct Word {
    QString text;
    qsizetype start = 0;
    qsizetype length = 0;
  };
  struct Phrase {
    QStringList words;
    bool open = false; // typed without its closing quote: the last word may still be growing
  };

  QString typed;
  QList<Word> words;
  QList<Phrase> phrases;
  QStringList excluded;
  QStringList folders; // folded (fold())
  QStringList tags;    // folded, without "#"

  static SearchQuery parse(const QString& typed);
  // Lower case, without diacritics, ё as е: how folder names and tags are compared.
  static QString fold(const QString& text);

  bool isEmpty() const;
  // Words or phrases: something the full-text index can look for.
  bool hasText() const { return !words.isEmpty() || !phrases.isEmpty(); }
  bool filtersNotes() const { return !folders.isEmpty() || !tags.isEmpty(); }
  QStringList wordTexts() const;
  // The full-text expression of what an item must hold and must not: every word a quoted prefix term, every phrase a
  // quoted phrase, then NOT each excluded word. Empty without words or phrases.
  QString expression() const;
  // The full-text expression that finds the items holding any excluded word.
  QString exclusion() const;
  // The same query with its words replaced by `replacements` (one per word, in order), in the typed text too.
  SearchQuery withWords(const QStringList& replacements) const;
};

} // namespace velmo

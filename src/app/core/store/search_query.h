#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmo {

// A query as typed, split into what it asks for.
struct SearchQuery {
  // A word of the query: each one must start a word of the note. `start` and `length` place it in `typed`.
  struct Word {
    QString text;
    qsizetype start = 0;
    qsizetype length = 0;
  };

  QString typed;
  QList<Word> words;

  static SearchQuery parse(const QString& typed);

  bool isEmpty() const { return words.isEmpty(); }
  QStringList wordTexts() const;
  // The full-text expression: every word as a quoted prefix term, all of them required.
  QString expression() const;
  // The same query with its words replaced by `replacements` (one per word, in order), in the typed text too.
  SearchQuery withWords(const QStringList& replacements) const;
};

} // namespace velmo

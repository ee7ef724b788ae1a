#include "core/store/search_query.h"

#include "core/store/local_store.h"

#include <QRegularExpression>

namespace velmo {

SearchQuery SearchQuery::parse(const QString& typed) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  SearchQuery query;
  query.typed = typed;
  for (auto it = word.globalMatch(typed); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    query.words.append({match.captured(), match.capturedStart(), match.capturedLength()});
  }
  return query;
}

QStringList SearchQuery::wordTexts() const {
  QStringList texts;
  for (const Word& word : words)
    texts << word.text;
  return texts;
}

QString SearchQuery::expression() const {
  return LocalStore::matchExpression(wordTexts());
}

SearchQuery SearchQuery::withWords(const QStringList& replacements) const {
  SearchQuery changed = *this;
  // From the end, so that the places of the earlier words stay where they are.
  for (qsizetype i = words.size() - 1; i >= 0; --i) {
    if (i >= replacements.size() || replacements[i] == words[i].text) continue;
    changed.typed.replace(words[i].start, words[i].length, replacements[i]);
  }
  qsizetype shift = 0;
  for (qsizetype i = 0; i < changed.words.size() && i < replacements.size(); ++i) {
    Word& word = changed.words[i];
    word.start += shift;
    if (replacements[i] == word.text) continue;
    shift += replacements[i].size() - word.length;
    word.text = replacements[i];
    word.length = replacements[i].size();
  }
  return changed;
}

} // namespace velmo

/*
 * Turns a typed search into separate conditions and turns those back into full-text expressions.
 * parse() walks the text once, left to right, and sorts each piece into phrases, folders, tags,
 * excluded words or plain words. Plain words keep their place in the typed text, which lets
 * withWords() swap corrected words in without touching the rest. expression() and exclusion()
 * cover only words, phrases and exclusions; folders and tags are left to the caller as folded
 * strings.
 */
#include "core/store/search_query.h"

#include <QRegularExpression>

namespace velmo {
namespace {

// The words of a piece of a query: maximal runs of letters and digits, placed at `offset` in the typed text.
QList<SearchQuery::Word> wordsIn(const QString& piece, qsizetype offset) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  QList<SearchQuery::Word> found;
  for (auto it = word.globalMatch(piece); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    found.append({match.captured(), offset + match.capturedStart(), match.capturedLength()});
  }
  return found;
}

QStringList textsOf(const QList<SearchQuery::Word>& words) {
  QStringList texts;
  for (const SearchQuery::Word& word : words)
    texts << word.text;
  return texts;
}

QString quoted(const QString& text) {
  return u'"' + text + u'"';
}

// "in:" and its Russian form "в:", in any case.
qsizetype folderPrefix(QStringView token) {
  for (const QString& prefix : {QStringLiteral("in:"), QStringLiteral("в:")}) {
    // The size is that of the matched prefix, 3 for both forms, so the caller can cut it off; 0
    // means the token is no folder filter.
    if (token.startsWith(prefix, Qt::CaseInsensitive)) return prefix.size();
  }
  return 0;
}

} // namespace

QString SearchQuery::fold(const QString& text) {
  QString folded;
  folded.reserve(text.size());
  // Decomposition splits a letter from its marks, and the marks are then dropped: "Ёлка" becomes
  // Е, a combining diaeresis and "лка", and ends as "елка". Without the exception for й, its breve
  // would be dropped too and it would turn into и.
  for (const QChar c : text) {
    // й is a letter of its own, not и with a mark.
    if (c == u'й' || c == u'Й') {
      folded += c;
      continue;
    }
    for (const QChar part : QString(c).normalized(QString::NormalizationForm_D)) {
      if (part.category() != QChar::Mark_NonSpacing) folded += part;
    }
  }
  return folded.toCaseFolded();
}

SearchQuery SearchQuery::parse(const QString& typed) {
  SearchQuery query;
  query.typed = typed;
  const qsizetype n = typed.size();
  qsizetype i = 0;
  // The text up to the closing quote after `from` (or the end), and where scanning goes on.
  const auto untilQuote = [&](qsizetype from, bool& closed) {
    // Besides returning the text, this moves the outer `i` past the closing quote, or to the end
    // when there is none, so callers must not advance it again.
    const qsizetype end = typed.indexOf(u'"', from);
    closed = end >= 0;
    const QString inside = typed.mid(from, (closed ? end : n) - from);
    i = closed ? end + 1 : n;
    return inside;
  };
  while (i < n) {
    if (typed[i].isSpace()) {
      ++i;
      continue;
    }
    if (typed[i] == u'"') {
      bool closed = false;
      const qsizetype from = i + 1;
      const QStringList words = textsOf(wordsIn(untilQuote(from, closed), from));
      // Quotes around nothing but spaces or punctuation ask for nothing. An unclosed `"red ca`
      // gives the words red and ca with `open` set, so expression() lets the last one match as a
      // prefix.
      if (!words.isEmpty()) query.phrases.append({words, !closed});
      continue;
    }
    qsizetype end = i;
    // A quote ends a token as a space does. That is how in:"My notes" arrives below as the bare
    // token in: with a quote right behind it.
    while (end < n && !typed[end].isSpace() && typed[end] != u'"')
      ++end;
    const QStringView token = QStringView(typed).mid(i, end - i);
    if (const qsizetype prefix = folderPrefix(token); prefix > 0) {
      QString name = token.mid(prefix).toString();
      i = end;
      if (name.isEmpty() && end < n && typed[end] == u'"') {
        bool closed = false;
        name = untilQuote(end + 1, closed);
      }
      name = fold(name.trimmed());
      if (!name.isEmpty()) query.folders << name;
      continue;
    }
    if (token.startsWith(u'#')) {
      // Tags are folded whole instead of being split by wordsIn(), so punctuation inside a tag
      // survives. A lone # adds nothing.
      const QString tag = fold(token.mid(1).toString());
      if (!tag.isEmpty()) query.tags << tag;
    } else if (token.startsWith(u'-') && token.size() > 1) {
      query.excluded << textsOf(wordsIn(token.mid(1).toString(), 0));
    } else {
      // A token can hold several words: "foo-bar" starting at 5 gives foo at 5 and bar at 9.
      query.words << wordsIn(token.toString(), i);
    }
    i = end;
  }
  return query;
}

bool SearchQuery::isEmpty() const {
  return !hasText() && excluded.isEmpty() && !filtersNotes();
}

QStringList SearchQuery::wordTexts() const {
  return textsOf(words);
}

QString SearchQuery::expression() const {
  QStringList required;
  for (const Word& word : words)
    required << quoted(word.text) + u'*';
  for (const Phrase& phrase : phrases)
    required << quoted(phrase.words.join(u' ')) + (phrase.open ? QStringLiteral("*") : QString());
  // NOT in FTS5 needs a left operand, so a query with exclusions alone has no expression here;
  // exclusion() serves that case.
  if (required.isEmpty()) return {};
  // The parentheses make each NOT apply to all the required terms together, as in ("red"* "old
  // car") NOT "blue".
  QString expression = u'(' + required.join(u' ') + u')';
  for (const QString& word : excluded)
    expression += QStringLiteral(" NOT ") + quoted(word);
  return expression;
}

QString SearchQuery::exclusion() const {
  QStringList any;
  for (const QString& word : excluded)
    any << quoted(word);
  return any.join(QStringLiteral(" OR "));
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
    // `shift` is the growth of all earlier replacements. For "helo wrld" corrected to "hello
    // world", the first word adds 1, so the second moves from 5 to 6 and its length becomes 5.
    word.start += shift;
    if (replacements[i] == word.text) continue;
    shift += replacements[i].size() - word.length;
    word.text = replacements[i];
    word.length = replacements[i].size();
  }
  return changed;
}

} // namespace velmo

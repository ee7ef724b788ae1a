/*
 * Splits a leading metadata block off a Markdown text and takes a title and tags from it. The
 * lines up to the closing fence are collected first and read as keys afterwards, so a block that
 * is never closed changes nothing and the text comes back whole. Values are decoded by the scalar
 * and flow-list helpers, and tags from each notation pass through one filter. The returned body is
 * a view into the caller's text, which must outlive the result.
 */
#include "core/import/front_matter.h"

#include <vector>

namespace velmo {
namespace {

constexpr qsizetype kMaxTagLength = 64;

struct Line {
  std::string_view text;
  std::size_t next = 0; // where the line after it begins
};

// Cuts the line that begins at start, without its line feed or a carriage return before it. For
// "a\r\nb" and start 0 the text is "a" and next is 3; on the last line next is the text's size,
// which ends the caller's loop.
Line lineAt(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('\n', start);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string_view line = text.substr(start, stop - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {line, end == std::string_view::npos ? text.size() : end + 1};
}

// Blanks after the dashes are allowed, blanks before them are not: "--- " is a fence, " ---" is
// not.
bool isFence(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line == "---";
}

QString trimmed(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// A scalar as YAML writes it: quoted in double quotes (with backslash escapes) or single quotes (a doubled quote
// stands for one), or bare; a bare value ends at " #" (a comment).
QString scalar(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    QString out;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
      if (inner[i] == u'\\' && i + 1 < inner.size()) {
        const QChar next = inner[++i];
        bool hex = false;
        const ushort code = next == u'u' && i + 4 < inner.size() ? inner.mid(i + 1, 4).toUShort(&hex, 16) : 0;
        if (hex) {
          out += QChar(code);
          i += 4;
        } else {
          out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r') : next;
        }
      } else {
        out += inner[i];
      }
    }
    return out;
  }
  if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'') {
    return value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
  }
  if (const qsizetype comment = value.indexOf(QStringLiteral(" #")); comment >= 0) value.truncate(comment);
  return value.trimmed();
}

// The items of "[a, "b c", 'd']", split at commas outside quotes.
QStringList flowList(const QString& value) {
  QStringList items;
  const QString inner = value.mid(1, value.size() - 2);
  QString current;
  QChar quote;
  for (qsizetype i = 0; i < inner.size(); ++i) {
    const QChar c = inner[i];
    if (!quote.isNull()) {
      // An escaped character is copied with its backslash, so that \" does not end the quote here
      // and scalar can decode it later.
      if (c == u'\\' && quote == u'"' && i + 1 < inner.size()) {
        current += c;
        current += inner[++i];
        continue;
      }
      if (c == quote) quote = QChar();
      current += c;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
      current += c;
    } else if (c == u',') {
      items << scalar(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A blank tail counts as an item just when a comma came before it: "[]" gives an empty list, and
  // "[a,]" a second, empty item that addTags drops.
  if (!current.trimmed().isEmpty() || !items.isEmpty()) items << scalar(current);
  return items;
}

void addTags(QStringList& tags, const QStringList& values) {
  for (const QString& value : values) {
    // The editor's rule for a tag: trimmed, at most 64 characters, one of each regardless of letter case.
    const QString tag = value.trimmed().left(kMaxTagLength).trimmed();
    if (!tag.isEmpty() && !tags.contains(tag, Qt::CaseInsensitive)) tags << tag;
  }
}

} // namespace

FrontMatter readFrontMatter(std::string_view text) {
  FrontMatter matter{std::nullopt, {}, text};
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3; // a byte-order mark
  const Line opening = lineAt(text, start);
  if (!isFence(opening.text)) return matter;

  std::vector<std::string_view> lines;
  std::size_t at = opening.next;
  bool closed = false;
  while (at < text.size()) {
    const Line line = lineAt(text, at);
    at = line.next;
    if (isFence(line.text) || line.text == "...") {
      closed = true;
      break;
    }
    lines.push_back(line.text);
  }
  if (!closed) return matter;
  matter.body = text.substr(at);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Indented lines belong to a value above them, so a nested "title:" is not taken for the
    // note's own.
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#') continue;
    // Splitting at the first colon keeps later ones in the value: "title: Plan: week 2" gives
    // "Plan: week 2".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const QString key = trimmed(line.substr(0, colon)).toLower();
    const QString value = trimmed(line.substr(colon + 1));
    if (key == QLatin1String("title")) {
      if (const QString title = scalar(value); !title.isEmpty()) matter.title = title;
    } else if (key == QLatin1String("tags") || key == QLatin1String("tag")) {
      if (value.startsWith(u'[') && value.endsWith(u']')) {
        addTags(matter.tags, flowList(value));
      } else if (!value.isEmpty()) {
        addTags(matter.tags, {scalar(value)});
      } else {
        // A block list: the indented "- item" lines that follow.
        while (i + 1 < lines.size()) {
          // An empty line trims to nothing and fails the dash test first, so front() is not called
          // on an empty view. The line that ends the list is left for the outer loop, as i moves
          // on only after an item is taken.
          const QString item = trimmed(lines[i + 1]);
          if (!item.startsWith(u'-') ||
              !(lines[i + 1].front() == ' ' || lines[i + 1].front() == '\t' || lines[i + 1].front() == '-'))
            break;
          addTags(matter.tags, {scalar(item.mid(1))});
          ++i;
        }
      }
    }
  }
  return matter;
}

} // namespace velmo

/*
 * Compares and edits tag lists without regard to letter case: comparisons go through the
 * case-folded key, while the lists keep the spellings they were given. Of the list functions only
 * `with` normalises the tag it gets; the others take their tags as they come.
 */
#include "core/document/note_tags.h"

#include <QSet>
#include <algorithm>

namespace velmo::note_tags {

QString normalized(const QString& text) {
  QString tag = text.trimmed();
  qsizetype end = 0;
  // Counts code points but advances in UTF-16 units, two for a surrogate pair.
  for (qsizetype points = 0; end < tag.size() && points < kMaxLength; ++points)
    end += tag.at(end).isHighSurrogate() && end + 1 < tag.size() ? 2 : 1;
  tag.truncate(end);
  // The cut can expose a space: 63 letters, a space and more text become the 63 letters.
  return tag.trimmed();
}

QString key(const QString& tag) {
  return tag.toCaseFolded();
}

bool same(const QString& a, const QString& b) {
  return key(a) == key(b);
}

bool contains(const QStringList& tags, const QString& tag) {
  const QString wanted = key(tag);
  return std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return key(t) == wanted; });
}

QStringList with(QStringList tags, const QString& tag) {
  const QString added = normalized(tag);
  if (!added.isEmpty() && !contains(tags, added)) tags.append(added);
  return tags;
}

QStringList without(QStringList tags, const QString& tag) {
  const QString removed = key(tag);
  tags.removeIf([&](const QString& t) { return key(t) == removed; });
  return tags;
}

QStringList renamed(const QStringList& tags, const QString& from, const QString& to) {
  const QString fromKey = key(from);
  QStringList result;
  for (const QString& tag : tags) {
    const QString& next = key(tag) == fromKey ? to : tag;
    // Renaming a to c turns [a, b, c] into [c, b]: the earlier place wins and the later c is
    // dropped.
    if (!contains(result, next)) result.append(next);
  }
  return result;
}

QStringList merged(const QStringList& base, const QStringList& mine, const QStringList& theirs) {
  QSet<QString> baseKeys;
  for (const QString& tag : base)
    baseKeys.insert(key(tag));
  QSet<QString> mineKeys;
  for (const QString& tag : mine)
    mineKeys.insert(key(tag));
  QStringList result;
  for (const QString& tag : theirs) {
    const QString k = key(tag);
    // Base [a, b], mine [b, c] and theirs [a, b, d] give [b, d, c]: a was removed by mine, and c
    // is added below.
    const bool removedByMine = baseKeys.contains(k) && !mineKeys.contains(k);
    if (!removedByMine && !contains(result, tag)) result.append(tag);
  }
  // A tag base had is skipped: theirs either kept it, so it was handled above, or removed it.
  for (const QString& tag : mine)
    if (!baseKeys.contains(key(tag)) && !contains(result, tag)) result.append(tag);
  return result;
}

} // namespace velmo::note_tags

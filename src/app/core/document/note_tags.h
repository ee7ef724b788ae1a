#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The rules of a note's tags, shared by the store, the merge, the export and the screens. A tag is a short label the
// person gives a note on purpose (words in the text never become tags); two spellings that differ only in letter
// case are the same tag, and a note keeps the spelling it was given.
namespace note_tags {

inline constexpr qsizetype kMaxLength = 64; // characters (code points)

// `text` trimmed and cut to kMaxLength characters (never inside a surrogate pair), trimmed again; "" means no tag.
QString normalized(const QString& text);
// What two spellings of one tag have in common: the case-folded text.
QString key(const QString& tag);
bool same(const QString& a, const QString& b);
bool contains(const QStringList& tags, const QString& tag);
// `tags` with `tag` added at the end, unless it is empty after normalising or already there.
QStringList with(QStringList tags, const QString& tag);
// `tags` without any spelling of `tag`.
QStringList without(QStringList tags, const QString& tag);
// `tags` with every spelling of `from` replaced by `to` in its place (dropped when `to` is already there).
QStringList renamed(const QStringList& tags, const QString& from, const QString& to);

// Three-way merge of two edits of one note's tags: what each side added is added, what each side removed is removed,
// everything else stays. Theirs' order, then mine's additions in mine's order.
QStringList merged(const QStringList& base, const QStringList& mine, const QStringList& theirs);

} // namespace note_tags
} // namespace velmo

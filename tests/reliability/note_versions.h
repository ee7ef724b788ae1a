#pragma once

#include "core/store/model.h"

#include <QString>

namespace velmo::test {

// Notes written by the trials carry their version in the title and the text, so a reader can tell which save of
// a note it sees: title "note <id head> v<version>", one paragraph "text <version> of <id>".
inline void setVersion(Note& note, int version) {
  note.title = QStringLiteral("note %1 v%2").arg(note.id.left(8)).arg(version);
  const QString text = QStringLiteral("text %1 of %2").arg(version).arg(note.id);
  Json paragraph = Json::object();
  paragraph["type"] = "paragraph";
  paragraph["data"] = Json{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}};
  note.doc = Json::object();
  note.doc["document"] = Json{{"type", "page"}, {"children", Json::array({paragraph})}};
}

// The version a note's title carries; -1 when it carries none (a conflict copy's title, say).
inline int versionOf(const QString& title) {
  const qsizetype at = title.lastIndexOf(QLatin1String(" v"));
  if (at < 0) return -1;
  bool ok = false;
  const int version = title.mid(at + 2).toInt(&ok);
  return ok ? version : -1;
}
inline int versionOf(const Note& note) {
  return versionOf(note.title);
}

} // namespace velmo::test

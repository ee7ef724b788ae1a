#pragma once

#include "features/editor/attachments/attachment_files.h" // fileExtension

#include <QSet>
#include <QString>

namespace velmo {

// Fallback names of exported files and folders; fixed Russian texts whatever the interface language.
inline const QString kUntitledFileName = QStringLiteral("Без названия");
inline const QString kFolderFallbackName = QStringLiteral("Папка");

// Every character that file systems refuse in a name (< > : " / \ | ? * and codes below 32) replaced by "_".
QString replaceForbidden(const QString& text);

// A name that is safe as one path element on every system: forbidden characters replaced, trimmed, trailing full
// stops and spaces removed, reserved device names (also with an extension: "nul.txt") prefixed with "_", cut to 80
// characters. An empty result takes the
// fallback, which is cleaned the same way, so the result is never empty, "." or "..".
QString safeName(const QString& text, const QString& fallback = kUntitledFileName);

// base + extension, or base + " (n)" + extension for the first n from 2 not yet in `used` (compared in lower case);
// the chosen name is added to `used`.
QString unique(QSet<QString>& used, const QString& base, const QString& extension);
// `unique` for a file name split into stem and extension by the rule of `fileExtension`: "a.png", "a (2).png".
QString uniqueFileName(QSet<QString>& used, const QString& name);

} // namespace velmo

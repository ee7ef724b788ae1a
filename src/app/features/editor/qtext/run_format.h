#pragma once

#include "core/document/note_document.h"

#include <QString>
#include <QTextCharFormat>

namespace velmo {

// Character format of a run: Qt's own styles plus the stored attributes, so unknown keys survive.
QTextCharFormat charFormatFor(const DocJson& attributes);
// The same with the compact text of the attributes already at hand.
QTextCharFormat charFormatFor(const DocJson& attributes, const QString& storedAttributes);
// The attributes a character format stands for: the stored ones, updated by the styles Qt shows.
DocJson runAttributes(const QTextCharFormat& format);

} // namespace velmo

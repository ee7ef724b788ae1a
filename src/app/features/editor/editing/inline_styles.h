#pragma once

#include "core/document/inline_style.h"

#include <QString>
#include <QTextCharFormat>

class QTextCursor;

namespace velmo {

// True when the style (any but the link) is on at a collapsed cursor (for the text typed next), or on every selected
// character.
bool inlineStyleOn(const QTextCursor& cursor, InlineStyle style);
// The character format to merge that turns the style on or off; inline code turned off gives the text back the
// base font family.
QTextCharFormat inlineStyleChange(InlineStyle style, bool on, const QString& baseFamily);

} // namespace velmo

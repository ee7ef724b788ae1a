#pragma once

#include <QString>
#include <QTextCharFormat>
#include <string>

class QTextCursor;

namespace velmo {

// True when the style ("bold", "italic", "underline", "strikethrough", "code") is on at a collapsed cursor (for the
// text typed next), or on every selected character.
bool inlineStyleOn(const QTextCursor& cursor, const std::string& key);
// The character format to merge that turns the style on or off; inline code turned off gives the text back the
// base font family.
QTextCharFormat inlineStyleChange(const std::string& key, bool on, const QString& baseFamily);

} // namespace velmo

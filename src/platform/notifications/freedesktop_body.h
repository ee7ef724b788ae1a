#pragma once

#include <QString>

namespace velmo {

// The body of a freedesktop notification as the daemon shows it: many daemons read the body as a small markup
// language, so `&`, `<` and `>` are escaped and the text shows as written, never as tags or links.
QString freedesktopBody(const QString& text);

} // namespace velmo

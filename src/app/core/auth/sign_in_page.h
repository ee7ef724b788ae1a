#pragma once

#include <QByteArray>

namespace velmo {

// The page the browser shows after the identity provider sent it back to the loopback listener.
// Both variants carry the Russian and the English text, since the browser does not know the app's language.
QByteArray signInPage(bool succeeded);

} // namespace velmo

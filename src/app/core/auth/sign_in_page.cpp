/*
 * Fills one HTML template with the texts for a completed or a cancelled sign-in and returns it as
 * UTF-8, matching the charset the page declares.
 */
#include "core/auth/sign_in_page.h"

#include <QString>

namespace velmo {
namespace {

// The style is embedded so that the page needs no second request. Keep it ASCII, since it is read
// as Latin-1 below.
constexpr auto kStyle =
    "body{margin:0;min-height:100vh;display:grid;place-items:center;background:radial-gradient(120% 90% at 10% "
    "0%,#2A0010,#0A0004 60%,#000);color:#F5E6EA;font:15px/1.5 Inter,Segoe UI,system-ui,sans-serif}"
    "main{padding:32px 40px;border-radius:24px;background:rgba(30,5,15,.45);border:1px solid "
    "rgba(255,255,255,.1);text-align:center}h1{font-size:22px;font-weight:600;margin:0 0 8px}"
    "p{margin:0;color:rgba(245,230,234,.62)}";

} // namespace

QByteArray signInPage(bool succeeded) {
  const QString heading =
      succeeded ? QStringLiteral("Вход выполнен · Signed in") : QStringLiteral("Вход отменён · Sign-in cancelled");
  const QString paragraph =
      succeeded ? QStringLiteral("Вернитесь в VelmoNotes — окно браузера можно закрыть.<br>"
                                 "Return to VelmoNotes — you can close this tab.")
                : QStringLiteral("Вернитесь в VelmoNotes и попробуйте ещё раз.<br>Return to VelmoNotes and try again.");
  // The three texts go in through a single arg() call, which replaces all markers in one pass, so
  // a percent sign in the CSS cannot be taken for a placeholder.
  return QStringLiteral("<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                        "<title>VelmoNotes</title><style>%1</style></head>"
                        "<body><main><h1>%2</h1><p>%3</p></main></body></html>")
      .arg(QString::fromLatin1(kStyle), heading, paragraph)
      .toUtf8();
}

} // namespace velmo

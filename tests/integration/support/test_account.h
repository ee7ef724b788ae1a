#pragma once

#include "core/api/api_records.h"
#include "core/api/notes_api.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace velmo::test {

// Signs `userName` in at the service's development identity provider the way a browser would (authorisation
// request with login_hint, PKCE S256, code exchange) and returns the identity token. Throws on any failure.
QString fetchIdToken(const QUrl& serviceUrl, const QString& userName);

// One signed-in device of an account: its own client with the device token set.
struct TestDevice {
  std::unique_ptr<NotesApi> api;
  AuthResult auth;
};

// Two calls with the same user name give two devices of one account.
TestDevice signInDevice(const QUrl& serviceUrl, const QString& userName, const QString& deviceName);

} // namespace velmo::test

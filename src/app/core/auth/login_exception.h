#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmo {

// The failure of an identity-provider sign-in: a short machine code ("cancelled", "exchange", "state",
// "network") and a detail that the sign-in screen may use to pick its message.
class LoginException : public std::exception {
public:
  LoginException(QString code, QString detail);

  const char* what() const noexcept override { return text_.c_str(); }

  QString code;
  QString detail;

private:
  std::string text_;
};

} // namespace velmo

#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmo {

// The one error type of every notes-service call: transport failures carry code "NETWORK" and status 0,
// service failures carry the service's code (or "INTERNAL") and the HTTP status.
class ApiException : public std::exception {
public:
  ApiException(QString code, QString message, int status);

  const QString& code() const noexcept { return code_; }
  const QString& message() const noexcept { return message_; }
  int status() const noexcept { return status_; }
  bool isNetwork() const noexcept;

  // "ApiException(" + code + ", " + status + "): " + message
  QString toString() const;
  const char* what() const noexcept override;

private:
  QString code_;
  QString message_;
  int status_;
  std::string what_;
};

} // namespace velmo

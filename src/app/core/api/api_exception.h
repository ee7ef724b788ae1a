#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace velmo {

// The one error type of every notes-service call: transport failures carry code "NETWORK" and status 0,
// service failures carry the service's code (or "INTERNAL") and the HTTP status.
class ApiException : public std::exception {
public:
  ApiException(QString code, QString message, int status);
  // A refusal for now (429, 503) that says when to ask again ("Retry-After").
  ApiException(QString code, QString message, int status, std::optional<std::chrono::seconds> retryAfter);

  const QString& code() const noexcept { return code_; }
  const QString& message() const noexcept { return message_; }
  int status() const noexcept { return status_; }
  bool isNetwork() const noexcept;
  const std::optional<std::chrono::seconds>& retryAfter() const noexcept { return retryAfter_; }

  // "ApiException(" + code + ", " + status + "): " + message
  QString toString() const;
  const char* what() const noexcept override;

private:
  QString code_;
  QString message_;
  int status_;
  std::optional<std::chrono::seconds> retryAfter_;
  std::string what_;
};

} // namespace velmo

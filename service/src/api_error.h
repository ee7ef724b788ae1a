#pragma once

#include <stdexcept>
#include <string>

namespace velmo::service {

// A failure that becomes an HTTP error answer {"error":{"code","message"}}; a refusal for now (429, 503) also says
// after how many seconds to ask again ("Retry-After").
class ApiError : public std::runtime_error {
public:
  ApiError(int status, std::string code, const std::string& message, int retryAfterSeconds = 0)
      : std::runtime_error(message), status_(status), code_(std::move(code)), retryAfterSeconds_(retryAfterSeconds) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }
  int retryAfterSeconds() const { return retryAfterSeconds_; }

private:
  int status_;
  std::string code_;
  int retryAfterSeconds_;
};

} // namespace velmo::service

#pragma once

#include <exception>
#include <string>

namespace velmo {

// The error of an unusable vault key or envelope. Its texts name the fault only, never key material.
class CryptoFailure : public std::exception {
public:
  static constexpr const char* kBadKeyLength = "vault key must be 32 bytes";
  static constexpr const char* kTooShort = "ciphertext too short";
  static constexpr const char* kAuthFailed = "authentication failed";

  explicit CryptoFailure(std::string message);

  const std::string& message() const noexcept { return message_; }
  // "CryptoFailure: " + message
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string message_;
  std::string text_;
};

} // namespace velmo

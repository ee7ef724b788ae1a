/*
 * Composes the error text once, at construction, so that `what` can hand out a pointer that lasts
 * as long as the exception.
 */
#include "core/api/api_exception.h"

namespace velmo {

namespace {
const QString kNetworkCode = QStringLiteral("NETWORK");
} // namespace

ApiException::ApiException(QString code, QString message, int status) : ApiException(code, message, status, {}) {}

// `what_` must stay the last member declared, because `toString` reads the others: NETWORK, 0 and
// "timeout" give "ApiException(NETWORK, 0): timeout".
ApiException::ApiException(QString code, QString message, int status, std::optional<std::chrono::seconds> retryAfter)
    : code_(std::move(code)), message_(std::move(message)), status_(status), retryAfter_(retryAfter),
      what_(toString().toStdString()) {}

bool ApiException::isNetwork() const noexcept {
  return code_ == kNetworkCode;
}

QString ApiException::toString() const {
  // Concatenated rather than arg()-chained so that "%1" inside a service message stays as it is.
  return QStringLiteral("ApiException(") + code_ + QStringLiteral(", ") + QString::number(status_) +
         QStringLiteral("): ") + message_;
}

const char* ApiException::what() const noexcept {
  return what_.c_str();
}

} // namespace velmo

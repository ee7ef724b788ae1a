/*
 * Builds the what() text once, from the members, because the parameters have already been moved
 * from.
 */
#include "core/auth/login_exception.h"

#include <utility>

namespace velmo {

LoginException::LoginException(QString code, QString detail)
    : code(std::move(code)), detail(std::move(detail)),
      text_(QStringLiteral("LoginException(%1): %2").arg(this->code, this->detail).toStdString()) {}

} // namespace velmo

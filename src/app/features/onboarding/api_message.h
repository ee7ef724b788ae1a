#pragma once

#include <QString>
#include <exception>

namespace velmo {

// The sentence the onboarding and settings screens show for a failed service operation.
QString apiMessage(const std::exception_ptr& error);

} // namespace velmo

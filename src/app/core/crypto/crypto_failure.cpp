/*
 * Builds the prefixed text from message_, since the parameter has been moved from.
 */
#include "core/crypto/crypto_failure.h"

#include <utility>

namespace velmo {

CryptoFailure::CryptoFailure(std::string message) : message_(std::move(message)), text_("CryptoFailure: " + message_) {}

} // namespace velmo

#include "core/crypto/crypto_failure.h"

#include <utility>

namespace velmo {

CryptoFailure::CryptoFailure(std::string message)
    : m_message(std::move(message)), m_text("CryptoFailure: " + m_message) {}

} // namespace velmo

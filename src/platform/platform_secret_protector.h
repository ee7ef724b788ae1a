#pragma once

#include "platform/secret_protector.h"

#include <memory>

namespace velmo {

// The protector of the running platform: DPAPI for the current user on Windows; elsewhere a device key kept in
// the desktop keyring, or in a user-only key file when no keyring answers.
std::unique_ptr<SecretProtector> makePlatformSecretProtector();

} // namespace velmo

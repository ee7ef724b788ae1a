#pragma once

#include <QString>

namespace velmo {

// Notes, attachments and the log are stored in plaintext, so what holds them is readable and writable by its
// owner alone. Both calls tighten what exists and leave a missing path alone; a failure to change the mode is
// an error, because going on would leave the notes open to other users of the machine.
class OwnerOnly {
public:
  OwnerOnly() = delete;

  // Mode 0700. Throws std::runtime_error when the mode cannot be set.
  static void restrictFolder(const QString& path);
  // Mode 0600. Throws std::runtime_error when the mode cannot be set.
  static void restrictFile(const QString& path);
};

} // namespace velmo

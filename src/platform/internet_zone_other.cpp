#include "platform/internet_zone.h"

namespace velmo {

// No mark of origin exists here: the file is left as it is.
bool markFromInternet(const std::filesystem::path&) {
  return true;
}

} // namespace velmo

#pragma once

#include <stdexcept>
#include <string>

namespace velmo {

// Stored or received item data that does not have the expected shape; the message names the problem
// (and, from the local store, the item id).
class FormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace velmo

/*
 * Runs the tests, or, when started as the print-arguments child, prints the arguments and exits
 * before GoogleTest starts.
 */
#include "windows/child_process.h"

#include <gtest/gtest.h>

namespace velmo {
int printProcessArguments();
} // namespace velmo

int main(int argc, char** argv) {
  if (velmo::test::childRole() == L"print-arguments") {
    return velmo::printProcessArguments();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

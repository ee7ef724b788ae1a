/*
 * Parses the command line and runs the service; a message from the parser exits with 2, an
 * exception with 1, otherwise runService's value is the exit code.
 */
#include "service_options.h"
#include "service_runner.h"

#include <iostream>
#include <variant>

int main(int argc, char** argv) {
  auto parsed = velmo::service::parseOptions(argc, argv);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "velmo-notes-service: " << *error << '\n' << velmo::service::usage();
    return 2;
  }
  const auto& options = std::get<velmo::service::ServiceOptions>(parsed);
  try {
    return velmo::service::runService(options);
  } catch (const std::exception& e) {
    std::cerr << "velmo-notes-service: " << e.what() << '\n';
    return 1;
  }
}

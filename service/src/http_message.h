#pragma once

#include "storage.h"

#include <string>
#include <utility>
#include <vector>

// Plain request and response values, so the endpoint logic stays independent of the network library.
namespace velmo::service {

struct HttpRequest {
  std::string method; // "GET", "POST", ...
  std::string path;   // without the query
  std::string query;  // text after "?", undecoded
  std::string authorization;
  std::string contentType;
  std::string body;
};

// A message for the live channels of one account, optionally skipping the device that caused it.
struct LiveEvent {
  AccountId account = 0;
  std::string exceptDevice;
  std::string message;
  // The account's revision a "sync" event announces (0 for other events): a channel that was already told of a
  // later one is not sent it, so that each device hears the revisions in order.
  std::int64_t rev = 0;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Effects on the live channels, applied by the server after the response is built.
  std::vector<LiveEvent> events;
  std::vector<std::string> closeDevices;
  // The id token's key was unknown: the server refreshes the issuer's keys and asks once more.
  bool wantsFreshKeys = false;
};

} // namespace velmo::service

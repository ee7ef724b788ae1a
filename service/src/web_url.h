#pragma once

#include <optional>
#include <string>

namespace velmo::service {

// The parts of an http:// or https:// URL that the service works with.
struct WebUrl {
  bool tls = false;
  std::string host;   // without the brackets of an IPv6 address
  std::string port;   // the scheme's default when the URL names none
  std::string target; // path and query; "/" when the URL has none

  // The "Host" header: the port stays unless it is the scheme's default, as clients write it; providers
  // that build their URLs from this header would otherwise point at port 80 or 443.
  std::string hostHeader() const;
};

// Nothing for anything but an http:// or https:// URL with a host and no user information.
std::optional<WebUrl> parseWebUrl(const std::string& url);

// Whether `host` (a name or an address without brackets) is this machine's loopback: nobody else can reach it.
bool isLoopbackHost(const std::string& host);

// Whether what comes from `url` can be trusted to be what its host sent: https, or plain http that never leaves
// this machine.
bool isTrustworthyTransport(const WebUrl& url);

} // namespace velmo::service

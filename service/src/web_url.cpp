/*
 * Splits an http or https URL into scheme, host, port and target, and rebuilds the Host header
 * from those parts. Parsing strips IPv6 brackets so that the loopback test can hand the host to
 * the address parser, and hostHeader puts them back.
 */
#include "web_url.h"

#include <boost/asio/ip/address.hpp>

namespace velmo::service {

std::string WebUrl::hostHeader() const {
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port == (tls ? "443" : "80") ? name : name + ":" + port;
}

std::optional<WebUrl> parseWebUrl(const std::string& url) {
  WebUrl u;
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    u.tls = true;
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  u.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  const auto close = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon starts the port only when it follows the closing bracket. "[::1]:8080" has them at 5
  // and 4, giving port 8080; in "[::1]" the last colon, at 2, belongs to the address.
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    u.host = authority.substr(0, colon);
    u.port = authority.substr(colon + 1);
  } else {
    u.host = authority;
    u.port = u.tls ? "443" : "80";
  }
  if (u.host.size() > 2 && u.host.front() == '[' && u.host.back() == ']') u.host = u.host.substr(1, u.host.size() - 2);
  if (u.host.empty()) return std::nullopt;
  return u;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

bool isTrustworthyTransport(const WebUrl& url) {
  return url.tls || isLoopbackHost(url.host);
}

} // namespace velmo::service

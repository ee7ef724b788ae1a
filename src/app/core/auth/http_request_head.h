#pragma once

#include <QByteArray>
#include <QMap>
#include <optional>

namespace velmo {

// The head of an HTTP/1.x request (request line and header lines), as a browser sends it to the loopback listener
// and as the test servers read their clients' requests.
struct HttpRequestHead {
  enum class State { incomplete, malformed, complete };

  // Bytes a request head may take before it is refused; a browser's callback is far smaller.
  static constexpr qsizetype kMaxSize = 32 * 1024;

  State state = State::incomplete;
  QByteArray method;
  QByteArray target;  // origin form: path plus optional "?" query; an absolute-form target is reduced to this
  QByteArray version; // "HTTP/1.1"
  QMap<QByteArray, QByteArray> headers; // names in lower case, values trimmed; a repeated name keeps its last value
  qsizetype size = 0;                   // bytes the head takes in what was received, its closing empty line included

  QByteArray path() const;
  // The declared body length: 0 without a Content-Length header, nothing when the value is not a number.
  std::optional<qsizetype> contentLength() const;

  // Parses what has arrived so far. Tolerates bare LF line ends, leading empty lines and repeated spaces in
  // the request line.
  static HttpRequestHead parse(const QByteArray& received);
};

} // namespace velmo

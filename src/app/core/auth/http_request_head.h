#pragma once

#include <QByteArray>

namespace velmo {

// The request line of an HTTP/1.x request as a browser sends it to the loopback listener. Only the request
// line matters here; header lines are checked for shape and otherwise ignored.
struct HttpRequestHead {
  enum class State { incomplete, malformed, complete };

  // Bytes a request head may take before it is refused; a browser's callback is far smaller.
  static constexpr qsizetype kMaxSize = 32 * 1024;

  State state = State::incomplete;
  QByteArray method;
  QByteArray target; // origin form: path plus optional "?" query; an absolute-form target is reduced to this

  QByteArray path() const;

  // Parses what has arrived so far. Tolerates bare LF line ends, leading empty lines and repeated spaces in
  // the request line.
  static HttpRequestHead parse(const QByteArray& received);
};

} // namespace velmo

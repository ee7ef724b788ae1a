/*
 * Turns the bytes received so far on a connection into a request head: it finds the empty line
 * that ends the head, splits the lines before it and fills in method, target, version and headers.
 * No state survives between calls, so a caller keeps adding to its buffer and parses the whole of
 * it again while the result is incomplete. The path and the body length are worked out later, from
 * the parsed fields.
 */
#include "core/auth/http_request_head.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace velmo {
namespace {

struct HeadEnd {
  qsizetype at = -1;    // where the empty line starts
  qsizetype length = 0; // the line breaks that end the head
};

// The earlier of the two kinds of empty line wins, so a body that contains the other kind cannot
// move the end. For "A\n\nB\r\n\r\n" lf is 1 and crlf is 4, which gives {1, 2}; without a match
// the result is {-1, 0}.
HeadEnd headEnd(const QByteArray& data, qsizetype from) {
  const qsizetype crlf = data.indexOf("\r\n\r\n", from);
  const qsizetype lf = data.indexOf("\n\n", from);
  if (crlf >= 0 && (lf < 0 || crlf < lf)) return {crlf, 4};
  return {lf, lf < 0 ? 0 : 2};
}

bool isToken(const QByteArray& text) {
  if (text.isEmpty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool hasControlOrSpace(const QByteArray& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// "http://127.0.0.1:1234/callback?x" → "/callback?x"; origin form is returned unchanged.
std::optional<QByteArray> originForm(const QByteArray& target) {
  if (target.startsWith('/')) return target;
  if (!target.toLower().startsWith("http://")) return std::nullopt;
  const qsizetype slash = target.indexOf('/', 7);
  const qsizetype question = target.indexOf('?', 7);
  if (slash < 0 && question < 0) return QByteArray("/");
  if (slash < 0 || (question >= 0 && question < slash)) return "/" + target.mid(question);
  return target.mid(slash);
}

HttpRequestHead malformed() {
  HttpRequestHead head;
  head.state = HttpRequestHead::State::malformed;
  return head;
}

} // namespace

QByteArray HttpRequestHead::path() const {
  qsizetype end = target.indexOf('?');
  const qsizetype hash = target.indexOf('#');
  // A '#' before the '?' ends the path first: "/a#b?c" has end 4 and hash 2, so the path is "/a".
  if (end < 0 || (hash >= 0 && hash < end)) end = hash;
  return end < 0 ? target : target.left(end);
}

std::optional<qsizetype> HttpRequestHead::contentLength() const {
  const auto it = headers.constFind("content-length");
  if (it == headers.constEnd()) return 0;
  bool ok = false;
  const qsizetype length = it->toLongLong(&ok);
  if (!ok || length < 0) return std::nullopt;
  return length;
}

HttpRequestHead HttpRequestHead::parse(const QByteArray& received) {
  qsizetype start = 0;
  // Left in place, leading line breaks could themselves match as the empty line and end the head
  // before its request line.
  while (start < received.size() && (received[start] == '\r' || received[start] == '\n'))
    ++start;
  const HeadEnd ending = headEnd(received, start);
  const qsizetype end = ending.at;
  if (end < 0) {
    if (received.size() > kMaxSize) return malformed();
    return {};
  }
  if (end > kMaxSize) return malformed();

  QList<QByteArray> lines = received.mid(start, end - start).split('\n');
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }

  QList<QByteArray> parts;
  for (const QByteArray& part : lines.first().split(' ')) {
    if (!part.isEmpty()) parts.append(part);
  }
  if (parts.size() != 3 || !isToken(parts[0]) || hasControlOrSpace(parts[1]) || !parts[2].startsWith("HTTP/1.")) {
    return malformed();
  }
  const std::optional<QByteArray> target = originForm(parts[1]);
  if (!target) return malformed();

  HttpRequestHead head;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // A space is not a token character, so "Name : x" and indented continuation lines are refused
    // along with lines that have no name.
    if (colon <= 0 || !isToken(lines[i].left(colon))) return malformed();
    head.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
  }
  head.state = State::complete;
  head.method = parts[0];
  head.target = *target;
  head.version = parts[2];
  // `end` counts from the start of `received`, so skipped leading line breaks are included and a
  // body begins exactly at this offset.
  head.size = end + ending.length;
  return head;
}

} // namespace velmo

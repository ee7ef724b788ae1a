/*
 * Feeds arbitrary bytes to the request head parser and the form decoder, and aborts when a
 * complete head contradicts the bytes it came from.
 */
#include "core/auth/form_query.h"
#include "core/auth/http_request_head.h"
#include "reliability/fuzz/fuzz_targets.h"

#include <cstdlib>

namespace velmo::fuzz {

int loopbackRequest(const std::uint8_t* data, std::size_t size) {
  const QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
  const HttpRequestHead head = HttpRequestHead::parse(received);
  if (head.state != HttpRequestHead::State::complete) return 0;
  if (head.size <= 0 || head.size > received.size()) std::abort();
  if (!head.target.startsWith(head.path())) std::abort();
  (void)head.contentLength();
  const qsizetype question = head.target.indexOf('?');
  // For "/cb?state=x" the question mark is at 3 and "state=x" is decoded; without one, an empty
  // string is.
  const FormFields fields = formDecode(question < 0 ? QString() : QString::fromUtf8(head.target.mid(question + 1)));
  (void)formValue(fields, QStringLiteral("state"));
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(loopbackRequest)

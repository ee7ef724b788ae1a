/*
 * Builds the toast document by placing the escaped title and body in a fixed template. The escaper
 * walks the text one code point at a time, and the decoder moves the index forward on every path,
 * which is what ends the loop. Characters that need no entity are copied as their original bytes.
 */
#include "platform/notifications/toast_xml.h"

#include <cstdint>

namespace velmo {

namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`, or returns -1 (skipping one byte)
// for a malformed, overlong or surrogate sequence.
long nextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  int extra = 0;
  long cp = 0;
  long minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // The last byte needed is at i + extra, so equality already means a truncated sequence: lead
  // byte E2 at index 0 of a two-byte text gives 0 + 2 >= 2.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh: in
      // C3 41 the "A" survives.
      ++i;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  // Here the whole sequence has been stepped over: C0 80 decodes to 0, below the minimum 0x80, and
  // both bytes go.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return -1;
  }
  return cp;
}

bool allowedInXml(long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

} // namespace

std::string xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const long cp = nextCodePoint(text, i);
    if (cp < 0 || !allowedInXml(cp)) {
      continue;
    }
    switch (cp) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string toastXml(std::string_view title, std::string_view body) {
  return "<toast useButtonStyle=\"true\"><visual><binding template=\"ToastGeneric\"><text>" + xmlEscaped(title) +
         "</text><text>" + xmlEscaped(body) + "</text></binding></visual></toast>";
}

} // namespace velmo

/*
 * Wraps Windows Runtime handles, apartment membership and error codes in C++ owners and
 * exceptions. Failing HRESULTs become WinRtError through throwIfFailed, which the string and
 * apartment constructors use as well. A null HSTRING stands for the empty string, so default-built
 * and moved-from owners remain usable.
 */
#include "platform/notifications/winrt_support.h"

#include <cstdio>
#include <limits>
#include <roapi.h>
#include <winstring.h>

namespace velmo {

namespace {

// Puts the code in the message as eight hex digits: E_INVALIDARG reads "(HRESULT 0x80070057)".
std::string describe(std::string_view what, HRESULT code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return std::string(what) + " (HRESULT " + hex + ")";
}

} // namespace

WinRtError::WinRtError(std::string_view what, HRESULT code) : std::runtime_error(describe(what, code)), code_(code) {}

void throwIfFailed(HRESULT code, std::string_view what) {
  if (FAILED(code)) {
    throw WinRtError(what, code);
  }
}

WinRtString::WinRtString(std::wstring_view text) {
  if (text.size() > std::numeric_limits<UINT32>::max()) {
    throw WinRtError("text too long for a Windows Runtime string", E_INVALIDARG);
  }
  throwIfFailed(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &string_),
                "creating a Windows Runtime string");
}

WinRtString::~WinRtString() {
  reset();
}

WinRtString::WinRtString(WinRtString&& other) noexcept : string_(other.string_) {
  other.string_ = nullptr;
}

WinRtString& WinRtString::operator=(WinRtString&& other) noexcept {
  // Without this test a self-move would delete the very string it is meant to keep.
  if (this != &other) {
    reset();
    string_ = other.string_;
    other.string_ = nullptr;
  }
  return *this;
}

HSTRING* WinRtString::put() {
  // The callee overwrites the slot without freeing it, so a string still held would leak.
  reset();
  return &string_;
}

// The view points into the held string and is valid only until this owner resets or is destroyed.
std::wstring_view WinRtString::view() const {
  UINT32 length = 0;
  const wchar_t* buffer = WindowsGetStringRawBuffer(string_, &length);
  return {buffer, length};
}

void WinRtString::reset() {
  if (string_ != nullptr) {
    WindowsDeleteString(string_);
    string_ = nullptr;
  }
}

WinRtApartment::WinRtApartment() {
  const HRESULT result = RoInitialize(RO_INIT_SINGLETHREADED);
  // The thread is already in an apartment of the other kind; this failed call must not be balanced
  // by RoUninitialize, so joined_ stays false.
  if (result == RPC_E_CHANGED_MODE) {
    return;
  }
  throwIfFailed(result, "joining a Windows Runtime apartment");
  // Also reached for S_FALSE, when the thread had already joined the same kind: that success needs
  // its own RoUninitialize too.
  joined_ = true;
}

WinRtApartment::~WinRtApartment() {
  if (joined_) {
    RoUninitialize();
  }
}

std::wstring utf16(std::string_view utf8) {
  // MultiByteToWideChar rejects a zero size, so empty text is answered here.
  if (utf8.empty()) {
    return {};
  }
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw WinRtError("text too long to convert", E_INVALIDARG);
  }
  const int size = static_cast<int>(utf8.size());
  // The first call only measures, the second converts. With an explicit size no terminator is
  // counted: the two bytes C3 A9 give length 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  if (length == 0 || MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length) != length) {
    throw WinRtError("converting text to UTF-16", HRESULT_FROM_WIN32(GetLastError()));
  }
  return out;
}

} // namespace velmo

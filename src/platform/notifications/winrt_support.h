#pragma once

// Small owners for calling the Windows Runtime through its binary interface: an error carrying the HRESULT,
// the HSTRING owner and the calling thread's apartment.
#include <hstring.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <windows.h>

namespace velmo {

// A Windows Runtime call that failed: what was attempted and the HRESULT it returned.
class WinRtError : public std::runtime_error {
public:
  WinRtError(std::string_view what, HRESULT code);
  HRESULT code() const { return code_; }

private:
  HRESULT code_;
};

// Throws WinRtError when `code` reports a failure.
void throwIfFailed(HRESULT code, std::string_view what);

// One owned HSTRING, deleted when the owner goes away (also an HSTRING received from a call, through put()).
class WinRtString {
public:
  WinRtString() = default;
  explicit WinRtString(std::wstring_view text);
  ~WinRtString();
  WinRtString(WinRtString&& other) noexcept;
  WinRtString& operator=(WinRtString&& other) noexcept;
  WinRtString(const WinRtString&) = delete;
  WinRtString& operator=(const WinRtString&) = delete;

  HSTRING get() const { return string_; }
  // For an out argument: frees what is held and hands over the slot.
  HSTRING* put();
  std::wstring_view view() const;

private:
  void reset();

  HSTRING string_ = nullptr;
};

// The calling thread's membership in a single-threaded apartment, joined for the owner's lifetime; an apartment
// the thread already belongs to (of either kind) is used as it is.
class WinRtApartment {
public:
  WinRtApartment();
  ~WinRtApartment();
  WinRtApartment(const WinRtApartment&) = delete;
  WinRtApartment& operator=(const WinRtApartment&) = delete;

private:
  bool joined_ = false;
};

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring utf16(std::string_view utf8);

} // namespace velmo

#include "platform/dpapi.h"

// clang-format off
#include <windows.h>   // before wincrypt.h, which needs its types
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace velmo {
namespace {

constexpr DWORD kUiForbidden = 0x1; // CRYPTPROTECT_UI_FORBIDDEN

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);
using LocalFreeFn = HLOCAL(WINAPI*)(HLOCAL);

// GetProcAddress returns a generic function pointer; the detour through void (*)() marks the change of
// signature as deliberate.
template <typename Function> Function lookUp(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The native entry points, resolved on first use and kept for the life of the process.
struct Natives {
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
  LocalFreeFn localFree = nullptr;

  static const Natives& get() {
    static const Natives natives = [] {
      Natives n;
      if (HMODULE crypt32 = LoadLibraryW(L"crypt32.dll")) {
        n.protect = lookUp<ProtectFn>(crypt32, "CryptProtectData");
        n.unprotect = lookUp<UnprotectFn>(crypt32, "CryptUnprotectData");
      }
      if (HMODULE kernel32 = LoadLibraryW(L"kernel32.dll")) {
        n.localFree = lookUp<LocalFreeFn>(kernel32, "LocalFree");
      }
      return n;
    }();
    return natives;
  }
};

// Zero-filled native memory released on every path.
struct HeapBlock {
  explicit HeapBlock(SIZE_T size) : ptr(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)) {
    if (!ptr) {
      throw std::bad_alloc();
    }
  }
  ~HeapBlock() { HeapFree(GetProcessHeap(), 0, ptr); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  void* ptr;
};

// The buffer DPAPI allocated for its output: wiped and handed back to LocalFree once copied, or when the copy
// itself throws.
class OutputBuffer {
public:
  OutputBuffer(DATA_BLOB& blob, LocalFreeFn localFree) : blob_(blob), localFree_(localFree) {}
  ~OutputBuffer() {
    if (blob_.pbData) {
      SecureZeroMemory(blob_.pbData, blob_.cbData);
      localFree_(blob_.pbData);
    }
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  std::string copy() const { return {reinterpret_cast<const char*>(blob_.pbData), blob_.cbData}; }

private:
  DATA_BLOB& blob_;
  LocalFreeFn localFree_;
};

template <typename Call> std::string runDpapi(std::string_view input, const char* failure, Call call) {
  const Natives& natives = Natives::get();
  if (!natives.localFree) {
    throw std::runtime_error(failure);
  }
  HeapBlock inBlob(sizeof(DATA_BLOB));
  HeapBlock outBlob(sizeof(DATA_BLOB));
  HeapBlock copy(input.empty() ? 1 : static_cast<SIZE_T>(input.size()));
  std::memcpy(copy.ptr, input.data(), input.size());
  auto* in = static_cast<DATA_BLOB*>(inBlob.ptr);
  auto* out = static_cast<DATA_BLOB*>(outBlob.ptr);
  in->cbData = static_cast<DWORD>(input.size());
  in->pbData = static_cast<BYTE*>(copy.ptr);

  const bool succeeded = call(natives, in, out);
  SecureZeroMemory(copy.ptr, static_cast<SIZE_T>(input.size()));
  const OutputBuffer output(*out, natives.localFree);
  if (!succeeded) {
    throw std::runtime_error(failure);
  }
  return output.copy();
}

} // namespace

std::string Dpapi::protect(std::string_view plain) {
  return runDpapi(plain, "DPAPI protect failed", [](const Natives& n, DATA_BLOB* in, DATA_BLOB* out) {
    return n.protect && n.protect(in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, out);
  });
}

std::string Dpapi::unprotect(std::string_view blob) {
  return runDpapi(blob, "DPAPI unprotect failed", [](const Natives& n, DATA_BLOB* in, DATA_BLOB* out) {
    return n.unprotect && n.unprotect(in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, out);
  });
}

} // namespace velmo

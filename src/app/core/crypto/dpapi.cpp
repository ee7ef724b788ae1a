/*
 * Encrypts and decrypts byte arrays with Windows DPAPI under the current user's protection. Both
 * public methods hand a small lambda to runDpapi(), which copies the input to native memory, makes
 * the call, copies the result out and wipes the native copies of the data. The system functions
 * are looked up at run time, and a missing one ends in the same std::runtime_error as a failed
 * call.
 */
#include "core/crypto/dpapi.h"

// clang-format off
#include <windows.h>   // before wincrypt.h, which needs its types
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <new>
#include <stdexcept>

namespace velmo {
namespace {

// With this flag a call that would need a prompt fails instead of showing one.
constexpr DWORD kUiForbidden = 0x1; // CRYPTPROTECT_UI_FORBIDDEN

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);
using LocalFreeFn = HLOCAL(WINAPI*)(HLOCAL);

// The native entry points, resolved on first use and kept for the life of the process.
struct Natives {
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
  LocalFreeFn localFree = nullptr;

  static const Natives& get() {
    // The static is initialised once, even with several threads. The libraries are not unloaded,
    // so the pointers stay valid; one that cannot be found stays null and is tested before use.
    static const Natives natives = [] {
      Natives n;
      if (HMODULE crypt32 = LoadLibraryW(L"crypt32.dll")) {
        n.protect = reinterpret_cast<ProtectFn>(GetProcAddress(crypt32, "CryptProtectData"));
        n.unprotect = reinterpret_cast<UnprotectFn>(GetProcAddress(crypt32, "CryptUnprotectData"));
      }
      if (HMODULE kernel32 = LoadLibraryW(L"kernel32.dll")) {
        n.localFree = reinterpret_cast<LocalFreeFn>(GetProcAddress(kernel32, "LocalFree"));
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
  // A copy would free the same block twice.
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  void* ptr;
};

template <typename Call> QByteArray runDpapi(const QByteArray& input, const char* failure, Call call) {
  const Natives& natives = Natives::get();
  HeapBlock inBlob(sizeof(DATA_BLOB));
  HeapBlock outBlob(sizeof(DATA_BLOB));
  // Empty input still gets a one-byte block, while cbData stays 0.
  HeapBlock copy(input.isEmpty() ? 1 : static_cast<SIZE_T>(input.size()));
  std::memcpy(copy.ptr, input.constData(), static_cast<size_t>(input.size()));
  auto* in = static_cast<DATA_BLOB*>(inBlob.ptr);
  auto* out = static_cast<DATA_BLOB*>(outBlob.ptr);
  in->cbData = static_cast<DWORD>(input.size());
  in->pbData = static_cast<BYTE*>(copy.ptr);

  // localFree is tested before the call, because without it the output could not be released.
  if (!natives.localFree || !call(natives, in, out)) {
    // HeapBlock only frees its memory, so the input copy has to be wiped here before the exception
    // leaves.
    SecureZeroMemory(copy.ptr, static_cast<SIZE_T>(input.size()));
    throw std::runtime_error(failure);
  }
  // DPAPI allocates the output and expects LocalFree for it. The order is fixed: copy, wipe, then
  // free, since the memory must not be touched afterwards.
  QByteArray result(reinterpret_cast<const char*>(out->pbData), static_cast<qsizetype>(out->cbData));
  SecureZeroMemory(out->pbData, out->cbData);
  natives.localFree(out->pbData);
  SecureZeroMemory(copy.ptr, static_cast<SIZE_T>(input.size()));
  return result;
}

} // namespace

QByteArray Dpapi::protect(const QByteArray& plain) {
  return runDpapi(plain, "DPAPI protect failed", [](const Natives& n, DATA_BLOB* in, DATA_BLOB* out) {
    return n.protect && n.protect(in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, out);
  });
}

QByteArray Dpapi::unprotect(const QByteArray& blob) {
  return runDpapi(blob, "DPAPI unprotect failed", [](const Natives& n, DATA_BLOB* in, DATA_BLOB* out) {
    // No extra entropy is passed, just as in protect(); the two calls have to agree on it or
    // decryption fails.
    return n.unprotect && n.unprotect(in, nullptr, nullptr, nullptr, nullptr, kUiForbidden, out);
  });
}

} // namespace velmo

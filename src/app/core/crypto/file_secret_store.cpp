/*
 * Keeps a JSON object of secrets in one protected file. Writing turns the object into text, lets
 * the protector make a blob of it, puts the blob into a temporary file that is synced to disk, and
 * only then renames that over the real file, so a failure on the way leaves the old one. Reading
 * goes the other way and answers every failure with an empty object, while writing and clearing
 * throw. The small descriptor functions give both platforms the same four operations.
 */
#include "core/crypto/file_secret_store.h"

#include "core/crypto/secret_wipe.h"
#include "platform/secret_protector.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The C runtime's descriptor calls under their two spellings.
#ifdef _WIN32
int openNewOwnerOnly(const fs::path& path) {
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, std::string_view bytes) {
  // At most 1 MiB goes out per call, which also keeps the size within the unsigned count that
  // _write takes; writeAll loops for the rest.
  return ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<size_t>(bytes.size(), 1 << 20)));
}
bool syncToDisk(int fd) {
  return ::_commit(fd) == 0;
}
int closeFile(int fd) {
  return ::_close(fd);
}
#else
int openNewOwnerOnly(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
}
long long writeSome(int fd, std::string_view bytes) {
  return ::write(fd, bytes.data(), bytes.size());
}
bool syncToDisk(int fd) {
  return ::fsync(fd) == 0;
}
int closeFile(int fd) {
  return ::close(fd);
}
#endif

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A call may take fewer bytes than offered, so the loop moves on by what was really written.
    // Zero counts as failure, or the loop could spin without progress.
    const long long written = writeSome(fd, bytes);
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::runtime_error fileError(const char* what, const fs::path& path, const std::error_code& error) {
  const std::u8string name = path.u8string(); // any name, whatever the system's narrow code page
  return std::runtime_error(std::string("cannot ") + what + " " + std::string(name.begin(), name.end()) + ": " +
                            error.message());
}

std::error_code lastError() {
  return {errno, std::generic_category()};
}

// Writes bytes to path (replacing an earlier file there, so it is created afresh with user-only rights) and
// makes sure they reached the disk.
void writeDurably(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  fs::remove(path, ignored);
  const int fd = openNewOwnerOnly(path);
  if (fd < 0) {
    throw fileError("create", path, lastError());
  }
  const bool written = writeAll(fd, bytes) && syncToDisk(fd);
  // Saved before closeFile, which may overwrite errno. The value is only used when the write or
  // the sync failed.
  const std::error_code writeError = lastError();
  // closeFile stands first so that the descriptor is released even after a failed write. A failed
  // close also counts as a failed write, and the partial file is removed.
  if (closeFile(fd) != 0 || !written) {
    const std::error_code error = written ? lastError() : writeError;
    fs::remove(path, ignored);
    throw fileError("write", path, error);
  }
}

} // namespace

FileSecretStore::FileSecretStore(fs::path dataDir, std::unique_ptr<SecretProtector> protector)
    : dataDir_(std::move(dataDir)), protector_(std::move(protector)) {}

// Defined here because the header only forward-declares SecretProtector, and unique_ptr needs the
// complete type to delete it.
FileSecretStore::~FileSecretStore() = default;

fs::path FileSecretStore::filePath() const {
  return dataDir_ / kFileName;
}

SecretMap FileSecretStore::read() const {
  try {
    std::ifstream file(filePath(), std::ios::binary);
    if (!file) {
      return SecretMap::object();
    }
    std::string blob{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
      return SecretMap::object();
    }
    std::string plain = protector_->unprotect(blob);
    // Declared after plain, so it is destroyed before it and wipes the text while the string still
    // exists.
    const WipeOnExit wipePlain(plain);
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and so ends as the empty one.
    SecretMap secrets = SecretMap::parse(plain.cbegin(), plain.cend(), nullptr, false);
    return secrets.is_object() ? secrets : SecretMap::object();
  } catch (...) {
    // A foreign, damaged or unreadable file means "nothing stored": the session then signs in again.
    return SecretMap::object();
  }
}

void FileSecretStore::write(const SecretMap& secrets) {
  if (!secrets.is_object()) {
    throw std::invalid_argument("secrets must be a JSON object");
  }
  std::string blob;
  {
    // The inner scope ends before any file work, so the clear text is already wiped when the disk
    // is touched.
    std::string plain = secrets.dump();
    const WipeOnExit wipePlain(plain);
    blob = protector_->protect(plain);
  }

  std::error_code error;
  fs::create_directories(dataDir_, error);
  if (error) {
    throw fileError("create the data directory", dataDir_, error);
  }
  const fs::path target = filePath();
  // The temporary file sits beside the target, which keeps the rename within one directory.
  fs::path temporary = target;
  temporary += ".tmp";
  writeDurably(temporary, blob);
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw fileError("replace", target, error);
  }
}

void FileSecretStore::clear() {
  std::error_code error;
  // A missing file sets no error here, so clearing twice succeeds.
  fs::remove(filePath(), error);
  if (error) {
    throw fileError("delete", filePath(), error);
  }
}

} // namespace velmo

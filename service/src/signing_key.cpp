/*
 * Loads or creates an RSA private key in a PEM file, signs data with it and publishes its public
 * half as a JWK. loadOrCreate tries the file first and generates and writes a key if the file
 * can't be opened, so later starts reuse the same key. The constructor derives the key id from the
 * modulus, and publicJwk publishes that id beside the modulus and exponent. Failures are thrown as
 * std::runtime_error or a filesystem error.
 */
#include "signing_key.h"

#include "codec.h"

#include <cstdio>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::service {
namespace {

// Returns the number as big-endian bytes without leading zeros, the form a JWK encodes: an
// exponent of 65537 becomes the bytes 1, 0, 1 and then "AQAB".
std::string bnParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("cannot read RSA parameter");
  std::string out(std::size_t(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

std::shared_ptr<EVP_PKEY> readKey(const std::filesystem::path& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  // Throwing here, instead of returning null, keeps loadOrCreate from replacing a damaged key file
  // with a new key.
  if (!key) throw std::runtime_error("signing key file is not a readable private key: " + file.string());
  return {key, EVP_PKEY_free};
}

void writeKey(EVP_PKEY* key, const std::filesystem::path& file) {
  // Written to a private temporary file first, so a crash never leaves a half key in place.
  const std::filesystem::path tmp = file.string() + ".tmp";
  // A leftover from an interrupted write would make O_EXCL fail below.
  std::filesystem::remove(tmp);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("cannot create signing key file: " + tmp.string());
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    throw std::runtime_error("cannot open signing key file");
  }
  const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fflush hands the stdio buffer to the kernel and fsync puts it on disk; both must succeed
  // before the rename makes the file current.
  const bool flushed = std::fflush(f) == 0 && ::fsync(fd) == 0;
  std::fclose(f);
  if (!ok || !flushed) throw std::runtime_error("cannot write signing key file");
  std::filesystem::rename(tmp, file);
}

} // namespace

SigningKey::SigningKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {
  // Hashing the modulus gives the same id after each restart with the same key, and a new id when
  // the key changes.
  keyId_ = codec::base64UrlEncode(codec::sha256(bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_N))).substr(0, 16);
}

SigningKey SigningKey::loadOrCreate(const std::filesystem::path& file) {
  if (auto key = readKey(file)) {
    ::chmod(file.c_str(), 0600);
    return SigningKey(std::move(key));
  }
  EVP_PKEY* raw = EVP_RSA_gen(2048);
  if (!raw) throw std::runtime_error("cannot generate signing key");
  std::shared_ptr<EVP_PKEY> key(raw, EVP_PKEY_free);
  writeKey(key.get(), file);
  return SigningKey(std::move(key));
}

std::string SigningKey::signRs256(std::string_view data) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t len = 0;
  // With a null output buffer, EVP_DigestSign reports just the size to allocate; the second call
  // signs.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw std::runtime_error("signing failed");
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw std::runtime_error("signing failed");
  sig.resize(len);
  return sig;
}

boost::json::object SigningKey::publicJwk() const {
  return {{"alg", "RS256"}, {"e", codec::base64UrlEncode(bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_E))}, {"kid", keyId_},
          {"kty", "RSA"},   {"n", codec::base64UrlEncode(bnParam(key_.get(), OSSL_PKEY_PARAM_RSA_N))}, {"use", "sig"}};
}

} // namespace velmo::service

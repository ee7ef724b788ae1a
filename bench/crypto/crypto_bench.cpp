// Vault crypto figures: Argon2id at the program's cost (and against Debian's reference tool in the same run),
// and sealing/opening of a 2 KB note item.
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/vault_crypto.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velmo::KdfParams;
using velmo::VaultCrypto;

constexpr int kArgonRounds = 5;
const char* const kReferenceTool = "/usr/bin/argon2";
const QByteArray kPassword = "correct horse battery staple";
const QByteArray kSalt = "0123456789abcdef";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process in ms. The machine is shared, so rates and the comparison with the reference
// tool (which reports processor time too) are taken on processor time; wall time would mostly measure the
// other processes.
double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Timing {
  double wallMs;
  double cpuMs;
};

Timing ourArgon2id(QByteArray* hash) {
  const auto start = Clock::now();
  const double cpuStart = cpuMs();
  *hash = VaultCrypto::derivePasswordKey(kPassword, kSalt, KdfParams::standard());
  return {msSince(start), cpuMs() - cpuStart};
}

// The reference tool's own timing of the hash: it prints the processor time of argon2_hash as "N.NNN seconds",
// so process start-up is not counted.
std::optional<double> referenceArgon2idMs(QByteArray* hash) {
  const KdfParams p = KdfParams::standard();
  QProcess tool;
  tool.start(kReferenceTool, {QString::fromLatin1(kSalt), "-id", "-t", QString::number(p.iterations), "-k",
                              QString::number(p.memoryKiB), "-p", QString::number(p.parallelism), "-l", "32"});
  if (!tool.waitForStarted()) {
    return std::nullopt;
  }
  tool.write(kPassword);
  tool.closeWriteChannel();
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
    return std::nullopt;
  }
  const QString out = QString::fromLatin1(tool.readAllStandardOutput());
  const auto seconds = QRegularExpression(R"(([0-9.]+) seconds)").match(out);
  const auto hex = QRegularExpression(R"(Hash:\s+([0-9a-f]{64}))").match(out);
  if (!seconds.hasMatch() || !hex.hasMatch()) {
    return std::nullopt;
  }
  *hash = QByteArray::fromHex(hex.captured(1).toLatin1());
  return seconds.captured(1).toDouble() * 1000.0;
}

void benchArgon2id() {
  std::vector<double> ourWall;
  std::vector<double> ourCpu;
  std::vector<double> reference;
  for (int round = 0; round < kArgonRounds; ++round) {
    QByteArray ourHash;
    QByteArray referenceHash;
    const Timing ours = ourArgon2id(&ourHash);
    ourWall.push_back(ours.wallMs);
    ourCpu.push_back(ours.cpuMs);
    if (const auto ms = referenceArgon2idMs(&referenceHash)) {
      if (referenceHash != ourHash) {
        std::fprintf(stderr, "reference tool disagrees on the Argon2id output\n");
        return;
      }
      reference.push_back(*ms);
    }
  }
  std::printf("BENCH crypto_argon2id_ms %.1f ms\n", median(ourWall));
  std::printf("BENCH crypto_argon2id_cpu_ms %.1f ms\n", median(ourCpu));
  if (reference.empty()) {
    std::fprintf(stderr, "%s not usable; no reference ratio\n", kReferenceTool);
    return;
  }
  std::printf("BENCH crypto_argon2id_reference_ms %.1f ms\n", median(reference));
  std::printf("BENCH crypto_argon2id_vs_reference %.2f ratio\n", median(ourCpu) / median(reference));
}

// A note item of about 2 KB of compact JSON, shaped like the program's own.
nlohmann::ordered_json noteOf2Kb() {
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  nlohmann::ordered_json note = {{"id", "3f0b9c2e-8d4a-4e7b-9a61-2c5d7e8f9a0b"},
                                 {"kind", "note"},
                                 {"title", "Weekly planning notes"},
                                 {"folderId", nullptr},
                                 {"pinned", false},
                                 {"createdAt", "2026-03-14T09:05:07.123Z"},
                                 {"updatedAt", "2026-03-14T09:45:12.456Z"},
                                 {"doc", {{"document", {{"type", "page"}, {"children", children}}}}}};
  auto& blocks = note["doc"]["document"]["children"];
  for (int i = 0; note.dump().size() < 2048; ++i) {
    blocks.push_back(
        {{"type", "paragraph"},
         {"data",
          {{"delta", {{{"insert", "Paragraph " + std::to_string(i) + ": agenda, owners, dates and follow-ups."}}}}}}});
  }
  return note;
}

template <typename Step> double perSecond(Step step) {
  // Best of three rounds of one processor-second each.
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    long count = 0;
    const double start = cpuMs();
    while (cpuMs() - start < 1000.0) {
      for (int i = 0; i < 256; ++i) {
        step();
      }
      count += 256;
    }
    best = std::max(best, count / ((cpuMs() - start) / 1000.0));
  }
  return best;
}

void benchItems() {
  const VaultCrypto vault = VaultCrypto::generate();
  const nlohmann::ordered_json note = noteOf2Kb();
  const QString id = QString::fromStdString(note["id"].get<std::string>());
  std::fprintf(stderr, "note JSON: %zu bytes\n", note.dump().size());

  // The store holds each item as its compact JSON text, and that text is what gets sealed.
  const std::string text = note.dump();
  const QByteArrayView stored(text.data(), static_cast<qsizetype>(text.size()));
  QByteArray sealed;
  const QString kind = QStringLiteral("note");
  const double seals = perSecond([&] { sealed = vault.sealItemText(id, kind, stored); });
  std::printf("BENCH crypto_seal_item_per_s %.0f items/s\n", seals);

  // Opening: Base64 text to the item's plaintext JSON text. Decoding that JSON into an object is the reader's
  // work and is shown apart, because at about 2 KB it costs several times what the cryptography does.
  std::size_t sink = 0;
  const double opens = perSecond([&] { sink += vault.openItemText(id, kind, sealed).size(); });
  std::printf("BENCH crypto_open_item_per_s %.0f items/s\n", opens);
  const QString sealedText = QString::fromLatin1(sealed);
  const double openObjects = perSecond([&] { sink += vault.openItem(id, kind, sealedText).size(); });
  std::fprintf(stderr, "  openItem to a JSON object (decode included): %.0f items/s\n", openObjects);
  if (sink == 0) {
    std::fprintf(stderr, "open produced nothing\n");
  }
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::ensureSodium();
  benchArgon2id();
  benchItems();
  std::fflush(stdout);
  return 0;
}

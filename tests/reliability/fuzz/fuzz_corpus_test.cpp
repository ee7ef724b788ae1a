// Every seed of the fuzz corpora, through its target in the ordinary build: the seeds stay valid inputs, and a
// crash once found and added to a corpus stays fixed.

#include "reliability/fuzz/fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace velmo::fuzz {
namespace {

struct Target {
  const char* corpus;
  int (*run)(const std::uint8_t*, std::size_t);
};

TEST(FuzzCorpus, EverySeedRunsThroughItsTarget) {
  const Target targets[] = {{"item_json", itemJson},
                            {"service_answer", serviceAnswer},
                            {"service_request", serviceRequest},
                            {"loopback_request", loopbackRequest},
                            {"json_reader", jsonReader},
                            {"enex_reader", enexReader},
                            {"markdown_import", markdownImport}};
  for (const Target& target : targets) {
    const QDir corpus(QStringLiteral(VELMO_FUZZ_CORPUS "/") + QLatin1String(target.corpus));
    const QStringList seeds = corpus.entryList(QDir::Files);
    EXPECT_FALSE(seeds.isEmpty()) << target.corpus;
    for (const QString& seed : seeds) {
      SCOPED_TRACE(std::string(target.corpus) + "/" + seed.toStdString());
      QFile file(corpus.filePath(seed));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), 0);
    }
  }
}

} // namespace
} // namespace velmo::fuzz

#include "core/system/launch_detached.h"

#include "core/system/app_log.h"

#include <exception>

namespace velmo {
namespace {

QCoro::Task<> logEscapedFailure(QString tag, QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    AppLog::error(tag, e);
  } catch (...) {
    AppLog::error(tag, QStringLiteral("unknown"), QStringLiteral("an exception of an unknown type escaped"), {});
  }
}

} // namespace

void launchDetached(const QString& tag, QCoro::Task<> task) {
  // The wrapper itself never throws, so dropping its task loses nothing; QCoro frees the frame when it ends.
  [[maybe_unused]] const auto wrapper = logEscapedFailure(tag, std::move(task));
}

} // namespace velmo

#include "core/state/handover_approval.h"

#include "core/crypto/vault_crypto.h"
#include "core/state/notes_session.h"

#include <exception>
#include <utility>

namespace velmo {

HandoverApproval::HandoverApproval(NotesSession& session, HandoverPending request, QObject* parent)
    : QObject(parent), session_(session), request_(std::move(request)),
      code_(VaultCrypto::verificationCode(request_.publicKey)) {}

QString HandoverApproval::displayCode(const QString& code) {
  if (code.size() != 6) return code;
  return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QCoro::Task<bool> HandoverApproval::approve() {
  return answer(true);
}

QCoro::Task<bool> HandoverApproval::deny() {
  return answer(false);
}

QCoro::Task<bool> HandoverApproval::answer(bool approving) {
  if (busy_) co_return false;
  const Liveness::Watch alive = liveness_.watch();
  setState(true, false);
  bool succeeded = true;
  try {
    if (approving) {
      co_await session_.approveHandover(request_);
    } else {
      co_await session_.denyHandover(request_);
    }
  } catch (const std::exception&) {
    succeeded = false;
  }
  if (alive) setState(false, !succeeded);
  co_return succeeded;
}

void HandoverApproval::setState(bool busy, bool failed) {
  busy_ = busy;
  failed_ = failed;
  emit changed();
}

} // namespace velmo

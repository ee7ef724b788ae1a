// Key handover on NotesSession: the requester's request and completion, and the approver's pending list and
// answers.
#include "core/api/notes_api.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/handover_transcript.h"
#include "core/state/handover_wait.h"
#include "core/state/notes_session.h"

#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace velmo {

DeviceKeyPair NotesSession::ownKeyPair() const {
  const auto seed = secretMap_.find("seed");
  if (seed == secretMap_.end() || !seed->is_string()) throw std::runtime_error("no device key is stored");
  return VaultCrypto::keyPairFromSeed(unb64(QString::fromStdString(seed->get<std::string>())));
}

QCoro::Task<std::unique_ptr<HandoverWait>> NotesSession::requestHandover() {
  const DeviceKeyPair own = ownKeyPair();
  const QByteArray nonce = newHandoverNonce();
  const QString requestId = co_await api_->createHandover(handoverCommitment(VaultCrypto::publicKeyOf(own), nonce));
  auto wait = std::make_unique<HandoverWait>(*this, requestId, own, nonce);
  wait->start();
  co_return wait;
}

void NotesSession::completeHandover(const VaultCrypto& vault) {
  // A wait that outlived its screen must not reopen a vault after the device signed out or unlocked otherwise.
  if (status_ == NotesStatus::unlock) ready(vault);
}

QCoro::Task<> NotesSession::refreshHandovers() {
  if (status_ != NotesStatus::ready) co_return;
  try {
    std::vector<HandoverPending> pending = co_await api_->pendingHandovers();
    if (status_ != NotesStatus::ready) co_return;
    handovers_ = std::move(pending);
    emit changed();
  } catch (...) {
    // The list stays as it was; the next "handover" event tries again.
  }
}

QCoro::Task<QString> NotesSession::answerHandover(HandoverPending request, QByteArray approverNonce) {
  const QString ownKey = VaultCrypto::publicKeyOf(ownKeyPair());
  co_await api_->answerHandover(request.id, ownKey, b64url(approverNonce));
  co_return ownKey;
}

QCoro::Task<> NotesSession::approveHandover(HandoverPending request) {
  if (!crypto_) throw std::logic_error("the vault is locked");
  const QString wrapped = crypto_->wrapForDevice(ownKeyPair(), request.publicKey, request.id);
  co_await api_->approveHandover(request.id, wrapped);
  forgetHandover(request.id);
}

QCoro::Task<> NotesSession::denyHandover(HandoverPending request) {
  co_await api_->denyHandover(request.id);
  forgetHandover(request.id);
}

void NotesSession::forgetHandover(const QString& requestId) {
  std::erase_if(handovers_, [&](const HandoverPending& pending) { return pending.id == requestId; });
  emit changed();
}

} // namespace velmo

#pragma once

#include "core/api/kdf_params.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace velmo {

// Records built from notes-service responses. Each fromJson reads strictly: a listed key of the wrong type, or a
// required one that is missing, throws nlohmann::json::type_error; extra keys are ignored.

struct AuthResult {
  QString token;
  QString deviceId;
  QString sub;
  std::optional<QString> name;

  static AuthResult fromJson(const nlohmann::ordered_json& json);
};

struct VaultInfo {
  QString salt;
  KdfParams kdf;
  QString wrappedKey;
  std::int64_t version = 0;

  static VaultInfo fromJson(const nlohmann::ordered_json& json);
};

struct SyncItem {
  QString id;
  QString kind;
  std::int64_t rev = 0;
  std::optional<QString> ciphertext;
  bool deleted = false;

  static SyncItem fromJson(const nlohmann::ordered_json& json);
};

struct PullResult {
  std::vector<SyncItem> items;
  std::int64_t rev = 0;
  bool more = false;

  static PullResult fromJson(const nlohmann::ordered_json& json);
};

// One element of a push answer: `rev` when the change was accepted, `current` (the server copy) when rejected.
struct PushOutcome {
  QString id;
  std::optional<std::int64_t> rev;
  std::optional<SyncItem> current;

  bool accepted() const { return rev.has_value(); }
  static PushOutcome fromJson(const nlohmann::ordered_json& json);
};

struct NotesDevice {
  QString id;
  QString name;
  QString platform;
  std::optional<QDateTime> lastSeenAt;
  bool current = false;

  static NotesDevice fromJson(const nlohmann::ordered_json& json);
};

struct HandoverPending {
  QString id;
  QString deviceName;
  QString publicKey;
  // The requester's commitment; none from a requester too old to make one.
  std::optional<QString> commitment;

  static HandoverPending fromJson(const nlohmann::ordered_json& json);
};

struct HandoverState {
  QString status;
  std::optional<QString> wrappedKey;
  std::optional<QString> approverPublicKey;
  std::optional<QString> commitment;
  std::optional<QString> approverNonce;  // b64url, once a device has answered
  std::optional<QString> requesterNonce; // b64url, once the requester has revealed it

  static HandoverState fromJson(const nlohmann::ordered_json& json);
};

} // namespace velmo

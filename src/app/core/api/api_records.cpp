/*
 * Turns the service's JSON answers into typed records, one fromJson() per record. Each starts by
 * passing the value to object() with a name for it, then reads its fields through the json_fields
 * helpers, where the require and optional variants state which fields a response must have. Nested
 * records go through the same path: PullResult and PushOutcome both read their items with
 * SyncItem::fromJson(). Some fields are read without being stored, so that the response is still
 * held to its expected form.
 */
#include "core/api/api_records.h"

#include "core/api/json_fields.h"

#include <limits>
#include <string_view>

namespace velmo {

using namespace json_fields;

namespace {
// A cost that does not fit must not wrap around into a small, acceptable-looking one.
int requireInt32(const Json& json, std::string_view key) {
  const std::int64_t value = requireInt(json, key);
  // The value is compared while it still has 64 bits. After the cast it would be too late:
  // 4294967297, which is 2^32 + 1, would have become 1.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    fail(key, "an integer of at most 32 bits");
  return static_cast<int>(value);
}
} // namespace

AuthResult AuthResult::fromJson(const Json& json) {
  object(json, "sign-in response");
  AuthResult result;
  result.token = requireString(json, "token");
  // The result is dropped: the field is required, but AuthResult does not receive the expiry.
  requireDateTime(json, "expiresAt");
  result.deviceId = requireString(json, "deviceId");
  const Json& account = object(member(json, "account"), "account");
  result.sub = requireString(account, "sub");
  result.name = optionalString(account, "name");
  return result;
}

VaultInfo VaultInfo::fromJson(const Json& json) {
  object(json, "vault record");
  VaultInfo info;
  info.salt = requireString(json, "salt");
  const Json& kdf = object(member(json, "kdf"), "kdf");
  // The three costs go through requireInt32() because they end up as int, while `version` below is
  // read with requireInt() and no such limit.
  info.kdf.memoryKiB = requireInt32(kdf, "memoryKiB");
  info.kdf.iterations = requireInt32(kdf, "iterations");
  info.kdf.parallelism = requireInt32(kdf, "parallelism");
  info.wrappedKey = requireString(json, "wrappedKey");
  info.version = requireInt(json, "version");
  return info;
}

SyncItem SyncItem::fromJson(const Json& json) {
  object(json, "item");
  SyncItem item;
  item.id = requireString(json, "id");
  item.kind = requireString(json, "kind");
  item.rev = requireInt(json, "rev");
  // `ciphertext` is optional whatever `deleted` says; the two are not compared here, so a caller
  // has to look at both.
  item.ciphertext = optionalString(json, "ciphertext");
  item.deleted = requireBool(json, "deleted");
  return item;
}

PullResult PullResult::fromJson(const Json& json) {
  object(json, "pull page");
  PullResult page;
  const Json& items = array(member(json, "items"), "items");
  page.items.reserve(items.size());
  // Items keep the order of the response. Their own `rev` values are separate from the page's
  // `rev`, which is read below and not worked out from them.
  for (const Json& item : items)
    page.items.push_back(SyncItem::fromJson(item));
  page.rev = requireInt(json, "rev");
  page.more = requireBool(json, "more");
  return page;
}

PushOutcome PushOutcome::fromJson(const Json& json) {
  object(json, "push result");
  PushOutcome outcome;
  outcome.id = requireString(json, "id");
  const Json& ok = member(json, "ok");
  // The type is tested first because get<bool>() throws on a value that is not a boolean. With
  // "ok": true and "rev": 7 the outcome gets rev 7 and `current` is left alone. Anything else,
  // such as false or the number 1, counts as not accepted and must bring the `current` item.
  if (ok.is_boolean() && ok.get<bool>()) {
    outcome.rev = requireInt(json, "rev");
  } else {
    outcome.current = SyncItem::fromJson(member(json, "current"));
  }
  return outcome;
}

NotesDevice NotesDevice::fromJson(const Json& json) {
  object(json, "device");
  NotesDevice device;
  device.id = requireString(json, "id");
  device.name = requireString(json, "name");
  device.platform = requireString(json, "platform");
  requireDateTime(json, "createdAt");
  // A device may come without this time, unlike `createdAt`, which is required but not kept.
  // `hasKey` below is likewise read for its check alone.
  device.lastSeenAt = optionalDateTime(json, "lastSeenAt");
  device.current = requireBool(json, "current");
  requireBool(json, "hasKey");
  return device;
}

HandoverPending HandoverPending::fromJson(const Json& json) {
  object(json, "pending handover");
  HandoverPending pending;
  pending.id = requireString(json, "id");
  pending.deviceName = requireString(json, "deviceName");
  requireString(json, "platform");
  pending.publicKey = requireString(json, "publicKey");
  // A request without a commitment is still read; whoever uses the record must handle its absence.
  // The platform and both times are required, yet not passed on.
  pending.commitment = optionalString(json, "commitment");
  requireDateTime(json, "createdAt");
  requireDateTime(json, "expiresAt");
  return pending;
}

HandoverState HandoverState::fromJson(const Json& json) {
  object(json, "handover state");
  HandoverState state;
  // The status stays plain text and is not matched against a list, so an unfamiliar word gets
  // through to the caller. The remaining fields are all optional and are not checked against the
  // status, so the caller must test for the ones it needs.
  state.status = requireString(json, "status");
  state.wrappedKey = optionalString(json, "wrappedKey");
  state.approverPublicKey = optionalString(json, "approverPublicKey");
  state.commitment = optionalString(json, "commitment");
  state.approverNonce = optionalString(json, "approverNonce");
  state.requesterNonce = optionalString(json, "requesterNonce");
  return state;
}

} // namespace velmo

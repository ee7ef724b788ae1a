#pragma once

#include <string_view>

// The fixed associated-data texts that bind every envelope to what it protects. They are part of the stored
// ciphertext format: every device of an account must use exactly these, so they never change.
namespace velmo::labels {

inline constexpr std::string_view kItemLabelPrefix = "vn:v1:item:";
inline constexpr std::string_view kBlobLabelPrefix = "vn:v1:blob:";
inline constexpr std::string_view kVaultLabel = "vn:v1:vault";
inline constexpr std::string_view kHandoverLabelPrefix = "vn:v1:handover:";
inline constexpr std::string_view kHandoverSalt = "vn:v1:handover";
inline constexpr std::string_view kCodePrefix = "vn:v1:code:";
// The domain of the handover requester's commitment, apart from the code's own.
inline constexpr std::string_view kCommitPrefix = "vn:v1:commit:";

static_assert(kItemLabelPrefix.size() == 11 && kItemLabelPrefix.back() == ':');
static_assert(kBlobLabelPrefix.size() == 11 && kBlobLabelPrefix.back() == ':');
static_assert(kVaultLabel.size() == 11 && kVaultLabel.back() != ':');
static_assert(kHandoverLabelPrefix.size() == 15 && kHandoverLabelPrefix.back() == ':');
static_assert(kHandoverSalt == kHandoverLabelPrefix.substr(0, 14));
static_assert(kCodePrefix.size() == 11 && kCodePrefix.back() == ':');

} // namespace velmo::labels

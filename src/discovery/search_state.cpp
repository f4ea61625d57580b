/*
 * Keeps the fixed result buffer a search fills and turns chosen records into rows. AddRow and
 * AddOnvifRow append pointers into that buffer to the device list, and a bitset lets each result
 * index join at most once. AddRow also copies the record's ip and kind into the kind slot of the
 * same index. Lookups by ip scan the device list or the whole kind table in order.
 */
#include "discovery/search_state.h"

#include <cstring>
#include <limits>

#include "platform/text.h"

namespace vla::discovery {

SearchState::SearchState() : results_(new DeviceEntry[kCapacity]) {
  std::memset(results_.get(), 0, kCapacity * sizeof(DeviceEntry));
  // Each result index joins at most once, so the list never outgrows this reservation and
  // push_back never allocates during a search.
  device_list_.reserve(kCapacity);
}

SearchState::~SearchState() = default;

void SearchState::BeginSearch() {
  std::memset(results_.get(), 0, kCapacity * sizeof(DeviceEntry));
  device_list_.clear();
  // Clearing both bitsets lets every index become a row again in the new search. The kind table is
  // kept, so FindKindByIp still answers for addresses of earlier searches.
  in_device_list_.reset();
  found_over_onvif_.reset();
}

bool SearchState::AddRow(std::size_t resultIndex) {
  if (resultIndex >= kCapacity) return false;
  if (in_device_list_.test(resultIndex)) return false;
  in_device_list_.set(resultIndex);
  _msg_broadcast_t* msg = &results_[resultIndex].msg;
  device_list_.push_back(msg);
  KindSlot& slot = kind_table_[resultIndex];
  std::memcpy(slot.ip, msg->ip, sizeof slot.ip);
  slot.kind = results_[resultIndex].dev_kind;
  if (row_counter_ < std::numeric_limits<std::int32_t>::max()) ++row_counter_;
  return true;
}

bool SearchState::AddOnvifRow(std::size_t resultIndex) {
  if (resultIndex >= kCapacity || in_device_list_.test(resultIndex)) return false;
  in_device_list_.set(resultIndex);
  found_over_onvif_.set(resultIndex);
  device_list_.push_back(&results_[resultIndex].msg);
  if (row_counter_ < std::numeric_limits<std::int32_t>::max()) ++row_counter_;
  return true;
}

bool SearchState::FoundOverOnvif(const _msg_broadcast_t& record) const {
  const DeviceEntry* entry = &EntryOf(record);
  // A record whose entry lies outside the result buffer is not ONVIF. Inside it, the pointer
  // difference is the result index: the entry at results_ + 7 reads bit 7.
  if (entry < results_.get() || entry >= results_.get() + kCapacity) return false;
  return found_over_onvif_.test(static_cast<std::size_t>(entry - results_.get()));
}

DeviceFamily SearchState::FamilyOfRecord(const _msg_broadcast_t& record) const {
  return FoundOverOnvif(record) ? DeviceFamily::Onvif : FamilyOf(record);
}

const _msg_broadcast_t* SearchState::FindByIp(std::string_view ip) const {
  for (const _msg_broadcast_t* msg : device_list_) {
    if (FieldText(msg->ip) == ip) return msg;
  }
  return nullptr;
}

const _msg_broadcast_t* SearchState::FindByIp(std::u16string_view ip) const {
  return FindByIp(platform::WideToNarrowString(ip, platform::CodePage::Oem));
}

std::optional<std::uint32_t> SearchState::FindKindByIp(std::string_view ip) const {
  if (ip.empty()) return std::nullopt;
  for (const KindSlot& slot : kind_table_) {
    if (FieldText(slot.ip) == ip) return slot.kind;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> SearchState::FindKindByIp(std::u16string_view ip) const {
  return FindKindByIp(platform::WideToNarrowString(ip, platform::CodePage::Oem));
}

}  // namespace vla::discovery

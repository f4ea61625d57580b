// The search results the main window keeps for its whole life: the result buffer, the device list,
// the kind table and the row counter.
//
// Threads: a search writes them on the search thread only (BeginSearch, Results, AddRow); other
// code reads them on the window thread after the search has finished. No lock is taken.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "discovery/device_record.h"

namespace vla::discovery {

// One kind-table slot: a copy of a result's ip and dev_kind.
struct KindSlot {
  char ip[16];
  std::uint32_t kind;
};

class SearchState {
 public:
  // Allocates the zeroed result buffer; the kind table is all zero, the device list empty and the
  // row counter 0.
  SearchState();
  ~SearchState();
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;

  // Start of a search: zero the whole result buffer and empty the device list. The kind table and
  // the row counter keep their values.
  void BeginSearch();

  // The result buffer (kCapacity records). The index of a record is its result index.
  std::span<DeviceEntry, kCapacity> Results() {
    return std::span<DeviceEntry, kCapacity>(results_.get(), kCapacity);
  }
  std::span<const DeviceEntry, kCapacity> Results() const {
    return std::span<const DeviceEntry, kCapacity>(results_.get(), kCapacity);
  }

  // The record at resultIndex becomes a row: append it to the device list, copy its ip and dev_kind
  // into kind slot resultIndex, count the row. False (and nothing changed) for an index outside the
  // buffer or a record that is already in the device list.
  bool AddRow(std::size_t resultIndex);
  // The same for a device the ONVIF search found: it joins the device list and counts as a row, and
  // is marked as found over ONVIF. Its kind-table slot is left alone (ONVIF tells no kind, and the
  // table outlives the search).
  bool AddOnvifRow(std::size_t resultIndex);
  // Whether a record of the device list was found over ONVIF (its class and kind are no marker: a
  // device of our own protocols could report any).
  bool FoundOverOnvif(const _msg_broadcast_t& record) const;
  // FamilyOf, with Onvif for the records found over ONVIF.
  DeviceFamily FamilyOfRecord(const _msg_broadcast_t& record) const;

  // Records that became rows, in the order the rows were added (pointers into the result buffer).
  const std::vector<_msg_broadcast_t*>& DeviceList() const { return device_list_; }

  // Rows added since construction; not reset by a search. Saturates at INT32_MAX.
  std::int32_t RowCounter() const { return row_counter_; }

  const KindSlot& KindSlotAt(std::size_t index) const { return kind_table_.at(index); }

  // The first record of the device list whose ip text equals ip exactly (the field read up to its
  // NUL or its 16 bytes, case-sensitive); nullptr when the device is not in the current result.
  const _msg_broadcast_t* FindByIp(std::string_view ip) const;
  // The same for a row's UTF-16 IP text (converted to the OEM code page first).
  const _msg_broadcast_t* FindByIp(std::u16string_view ip) const;

  // The kind of the first kind-table slot (0..5119) whose ip equals ip; nullopt when none does.
  // An empty ip never matches (a slot never written holds no address).
  std::optional<std::uint32_t> FindKindByIp(std::string_view ip) const;
  std::optional<std::uint32_t> FindKindByIp(std::u16string_view ip) const;

 private:
  std::unique_ptr<DeviceEntry[]> results_;
  std::vector<_msg_broadcast_t*> device_list_;  // capacity reserved once: kCapacity
  std::bitset<kCapacity> in_device_list_;       // by result index
  std::bitset<kCapacity> found_over_onvif_;     // by result index
  std::array<KindSlot, kCapacity> kind_table_{};
  std::int32_t row_counter_ = 0;
};

}  // namespace vla::discovery

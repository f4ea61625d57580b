/*
 * Classifies device records by search family, using dev_class alone, and converts camera-library
 * results into the shared DeviceEntry layout. EntryOf recovers the enclosing record from a
 * reference to its leading broadcast message.
 */
#include "discovery/device_record.h"

#include <cstring>

namespace vla::discovery {

DeviceFamily FamilyOf(const _msg_broadcast_t& msg) {
  return msg.dev_class == kCameraSearchClass ? DeviceFamily::CameraSearch : DeviceFamily::DecoderSearch;
}

DeviceFamily FamilyOf(const DeviceEntry& entry) {
  return FamilyOf(entry.msg);
}

DeviceEntry ConvertCameraResult(const KorDeviceInfo& info) {
  DeviceEntry entry;
  // Zeroing first leaves every field not copied below at zero, dev_kind and dev_name included, so
  // TypeWordOf falls through to the class test.
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.msg.ip, info.ip, sizeof entry.msg.ip);
  entry.msg.data_port = info.data_port;
  entry.msg.web_port = info.web_port;
  std::memcpy(entry.msg.netmask, info.netmask, sizeof entry.msg.netmask);
  std::memcpy(entry.msg.gateway, info.gateway, sizeof entry.msg.gateway);
  std::memcpy(entry.msg.mac, info.mac, sizeof entry.msg.mac);
  std::memcpy(entry.dev_type, info.dev_type, sizeof entry.dev_type);
  // Setting the class last stamps the record as a camera-search result, which FamilyOf then
  // reports as CameraSearch.
  entry.msg.dev_class = kCameraSearchClass;
  return entry;
}

const DeviceEntry& EntryOf(const _msg_broadcast_t& msg) {
  // Valid only when msg really is the msg member of a DeviceEntry; vl_records.h asserts that
  // member sits at offset 0.
  return *reinterpret_cast<const DeviceEntry*>(&msg);
}

DeviceEntry& EntryOf(_msg_broadcast_t& msg) {
  return *reinterpret_cast<DeviceEntry*>(&msg);
}

}  // namespace vla::discovery

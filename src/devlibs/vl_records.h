/* Records exchanged with the device libraries: byte-exact, little-endian, fixed-width NUL-padded
 * 8-bit text fields. This header is part of the contract between the application and the device
 * libraries; it is plain C so that both sides can include it. */
#ifndef VLA_DEVLIBS_VL_RECORDS_H
#define VLA_DEVLIBS_VL_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The device records are laid out for a little-endian host."
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Class code of a record converted from a camera-library search result. */
#define VL_CAMERA_SEARCH_CLASS 42000u

/* Device kinds reported by decoder-library devices. */
#define VL_KIND_CAMERA 0x4A4B0001u
#define VL_KIND_DVR 0x4A4B0002u
#define VL_KIND_NVR 0x4A4B0003u

/* The device's broadcast message: the first 172 bytes of every device record. */
typedef struct _msg_broadcast_t {
  uint32_t dev_class; /* model code, or VL_CAMERA_SEARCH_CLASS */
  uint32_t data_port;
  uint32_t reserved_8;
  char dev_name[24]; /* UTF-8 for recorders, the system narrow code page otherwise */
  char mac[24];
  char ip[16];
  char netmask[16];
  char gateway[16];
  char version[24];
  uint8_t reserved_132[4];
  char dns1[16];
  char dns2[16];
  uint16_t dns_enable; /* 1: enabled */
  uint16_t web_port;
} _msg_broadcast_t;

/* One device found by a search: 276 bytes. */
typedef struct DeviceEntry {
  _msg_broadcast_t msg;
  uint8_t dhcp_enable;
  uint8_t wireless; /* 0: wire, anything else: wireless */
  uint8_t reserved_174[2];
  char dev_type[24];
  uint32_t dev_kind; /* VL_KIND_*, 0 for converted camera-library results */
  uint32_t model_code;
  uint8_t reserved_208[68];
} DeviceEntry;

/* One result of the camera search-and-upgrade library: 164 bytes. */
typedef struct KorDeviceInfo {
  char ip[16];
  uint32_t data_port;
  uint16_t web_port;
  uint8_t reserved_22[6];
  char netmask[16];
  char gateway[16];
  char mac[24];
  uint8_t reserved_84[16];
  char dev_type[24];
  uint8_t reserved_124[40];
} KorDeviceInfo;

/* The set-IP broadcast record: the as-found and the new parameters of one device, 348 bytes. */
typedef struct _msg_setip_t {
  uint32_t old_dev_class;
  uint32_t old_data_port;
  uint32_t old_reserved_8;
  char old_dev_name[24];
  char old_mac[24];
  char old_ip[16];
  char old_netmask[16];
  char old_gateway[16];
  char old_version[24];
  uint8_t reserved_132[4];
  uint32_t new_dev_class;
  uint32_t new_data_port;
  uint32_t new_reserved_8;
  char new_dev_name[24];
  char new_mac[24];
  char new_ip[16];
  char new_netmask[16];
  char new_gateway[16];
  char new_version[24];
  uint8_t reserved_268[4];
  char old_dns1[16];
  char old_dns2[16];
  uint16_t old_dns_enable;
  uint16_t old_web_port;
  char new_dns1[16];
  char new_dns2[16];
  uint16_t new_dns_enable;
  uint16_t new_web_port;
  uint8_t dhcp_enable;
  uint8_t reserved_345[3];
} _msg_setip_t;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are part of the wire and library contract: every size and offset is checked. */
#ifdef __cplusplus
#define VL_STATIC_ASSERT static_assert
#else
#define VL_STATIC_ASSERT _Static_assert
#endif
#define VL_CHECK_FIELD(type, field, offset) \
  VL_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " must be at " #offset)

VL_STATIC_ASSERT(sizeof(_msg_broadcast_t) == 172, "_msg_broadcast_t is 172 bytes");
VL_CHECK_FIELD(_msg_broadcast_t, dev_class, 0);
VL_CHECK_FIELD(_msg_broadcast_t, data_port, 4);
VL_CHECK_FIELD(_msg_broadcast_t, reserved_8, 8);
VL_CHECK_FIELD(_msg_broadcast_t, dev_name, 12);
VL_CHECK_FIELD(_msg_broadcast_t, mac, 36);
VL_CHECK_FIELD(_msg_broadcast_t, ip, 60);
VL_CHECK_FIELD(_msg_broadcast_t, netmask, 76);
VL_CHECK_FIELD(_msg_broadcast_t, gateway, 92);
VL_CHECK_FIELD(_msg_broadcast_t, version, 108);
VL_CHECK_FIELD(_msg_broadcast_t, dns1, 136);
VL_CHECK_FIELD(_msg_broadcast_t, dns2, 152);
VL_CHECK_FIELD(_msg_broadcast_t, dns_enable, 168);
VL_CHECK_FIELD(_msg_broadcast_t, web_port, 170);

VL_STATIC_ASSERT(sizeof(DeviceEntry) == 276, "DeviceEntry is 276 bytes");
VL_CHECK_FIELD(DeviceEntry, msg, 0);
VL_CHECK_FIELD(DeviceEntry, dhcp_enable, 172);
VL_CHECK_FIELD(DeviceEntry, wireless, 173);
VL_CHECK_FIELD(DeviceEntry, dev_type, 176);
VL_CHECK_FIELD(DeviceEntry, dev_kind, 200);
VL_CHECK_FIELD(DeviceEntry, model_code, 204);
VL_CHECK_FIELD(DeviceEntry, reserved_208, 208);

VL_STATIC_ASSERT(sizeof(KorDeviceInfo) == 164, "KorDeviceInfo is 164 bytes");
VL_CHECK_FIELD(KorDeviceInfo, ip, 0);
VL_CHECK_FIELD(KorDeviceInfo, data_port, 16);
VL_CHECK_FIELD(KorDeviceInfo, web_port, 20);
VL_CHECK_FIELD(KorDeviceInfo, netmask, 28);
VL_CHECK_FIELD(KorDeviceInfo, gateway, 44);
VL_CHECK_FIELD(KorDeviceInfo, mac, 60);
VL_CHECK_FIELD(KorDeviceInfo, dev_type, 100);

VL_STATIC_ASSERT(sizeof(_msg_setip_t) == 348, "_msg_setip_t is 348 bytes");
VL_CHECK_FIELD(_msg_setip_t, old_dev_class, 0);
VL_CHECK_FIELD(_msg_setip_t, old_data_port, 4);
VL_CHECK_FIELD(_msg_setip_t, old_dev_name, 12);
VL_CHECK_FIELD(_msg_setip_t, old_mac, 36);
VL_CHECK_FIELD(_msg_setip_t, old_ip, 60);
VL_CHECK_FIELD(_msg_setip_t, old_netmask, 76);
VL_CHECK_FIELD(_msg_setip_t, old_gateway, 92);
VL_CHECK_FIELD(_msg_setip_t, old_version, 108);
VL_CHECK_FIELD(_msg_setip_t, new_dev_class, 136);
VL_CHECK_FIELD(_msg_setip_t, new_data_port, 140);
VL_CHECK_FIELD(_msg_setip_t, new_reserved_8, 144);
VL_CHECK_FIELD(_msg_setip_t, new_dev_name, 148);
VL_CHECK_FIELD(_msg_setip_t, new_mac, 172);
VL_CHECK_FIELD(_msg_setip_t, new_ip, 196);
VL_CHECK_FIELD(_msg_setip_t, new_netmask, 212);
VL_CHECK_FIELD(_msg_setip_t, new_gateway, 228);
VL_CHECK_FIELD(_msg_setip_t, new_version, 244);
VL_CHECK_FIELD(_msg_setip_t, old_dns1, 272);
VL_CHECK_FIELD(_msg_setip_t, old_dns2, 288);
VL_CHECK_FIELD(_msg_setip_t, old_dns_enable, 304);
VL_CHECK_FIELD(_msg_setip_t, old_web_port, 306);
VL_CHECK_FIELD(_msg_setip_t, new_dns1, 308);
VL_CHECK_FIELD(_msg_setip_t, new_dns2, 324);
VL_CHECK_FIELD(_msg_setip_t, new_dns_enable, 340);
VL_CHECK_FIELD(_msg_setip_t, new_web_port, 342);
VL_CHECK_FIELD(_msg_setip_t, dhcp_enable, 344);

#endif /* VLA_DEVLIBS_VL_RECORDS_H */

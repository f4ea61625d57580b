/* The configuration blocks of camera-library devices: what the configuration control reads and
 * writes through the configuration window's parameter callbacks, what kornetsdk carries as opaque
 * bytes, and what the devices (and the simulator) store. One header for every side, with the rules
 * a block must meet before it is written; the control and vlassistant-cli check them before they
 * write, and a device refuses a block that breaks them.
 *
 * Plain C, byte-exact, little-endian; text fields are NUL-padded and must hold their NUL. */
#ifndef VLA_DEVLIBS_KORNET_CONFIG_H
#define VLA_DEVLIBS_KORNET_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "vl_records.h" /* VL_STATIC_ASSERT, little-endian check */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Parameter types of the callbacks, and the library call each one becomes ----------------- */

/* get/set: KorNetGetConfig / KorNetSetConfig, command 1, channel 0. KnNetworkConfig. */
#define KNCFG_TYPE_NETWORK 1u
/* get/set: KorNetGetConfig / KorNetSetConfig, command 3, channel = video channel. KnVideoEncoding. */
#define KNCFG_TYPE_VIDEO 3u
/* get/set: KorNetGetConfig / KorNetSetConfig, command 8, channel 0. KnTimeConfig. */
#define KNCFG_TYPE_TIME 8u
/* get: KorNetGetList, list type 7, KnUserEntry entries. */
#define KNCFG_TYPE_USERS 109u
/* get: KorNetQueryState, state type 8. KnRuntimeState. */
#define KNCFG_TYPE_RUNTIME 200u
/* get: KorNetGetInfo, info type 289. KnDeviceInformation. */
#define KNCFG_TYPE_DEVICE_INFO 207u
/* set: KorNetSetConfigEx, command 43, channel = KNCFG_USER_ADD / _SET_PASSWORD / _REMOVE. KnUserChange. */
#define KNCFG_TYPE_USER_CHANGE 2000u

/* The same blocks as the device sees them: the command, state, info or list type of the call. */
#define KNCFG_CMD_NETWORK 1u
#define KNCFG_CMD_VIDEO 3u
#define KNCFG_CMD_TIME 8u
#define KNCFG_STATE_RUNTIME 8u
#define KNCFG_INFO_DEVICE 289u
#define KNCFG_LIST_USERS 7u
#define KNCFG_CMDEX_USER_CHANGE 43u

/* ---- Blocks ------------------------------------------------------------------------------------ */

typedef struct KnNetworkConfig {
  char ip[16]; /* dotted IPv4 */
  char netmask[16];
  char gateway[16]; /* "0.0.0.0": none */
  char dns1[16];    /* "" or dotted IPv4; required when dns_enable is 1 */
  char dns2[16];
  char mac[24]; /* read only: a set leaves the device's MAC as it is */
  uint16_t data_port;
  uint16_t web_port;
  uint8_t dhcp;       /* 0 or 1 */
  uint8_t dns_enable; /* 0 or 1 */
  uint8_t reserved[18];
} KnNetworkConfig;
VL_STATIC_ASSERT(sizeof(KnNetworkConfig) == 128, "KnNetworkConfig is 128 bytes");

#define KNCFG_CODEC_H264 1u
#define KNCFG_CODEC_H265 2u
#define KNCFG_CODEC_MJPEG 3u
#define KNCFG_RATE_CBR 0u
#define KNCFG_RATE_VBR 1u
#define KNCFG_FRAME_RATE_MAX 30u
#define KNCFG_BIT_RATE_MIN_KBPS 64u
#define KNCFG_BIT_RATE_MAX_KBPS 16384u

typedef struct KnVideoEncoding {
  uint32_t codec; /* KNCFG_CODEC_* */
  uint16_t width; /* one of KnResolutions */
  uint16_t height;
  uint32_t frame_rate;    /* 1..KNCFG_FRAME_RATE_MAX frames per second */
  uint32_t bit_rate_kbps; /* KNCFG_BIT_RATE_MIN_KBPS..KNCFG_BIT_RATE_MAX_KBPS */
  uint32_t rate_control;  /* KNCFG_RATE_CBR or KNCFG_RATE_VBR */
  uint8_t reserved[12];
} KnVideoEncoding;
VL_STATIC_ASSERT(sizeof(KnVideoEncoding) == 32, "KnVideoEncoding is 32 bytes");

typedef struct KnResolution {
  uint16_t width;
  uint16_t height;
} KnResolution;

/* The resolutions a channel can encode, largest first. */
static const KnResolution KnResolutions[] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720},
                                             {704, 576},   {640, 480},   {352, 288}};
#define KNCFG_RESOLUTION_COUNT (sizeof(KnResolutions) / sizeof(KnResolutions[0]))

#define KNCFG_TIME_MIN 946684800LL  /* 2000-01-01 00:00:00 UTC */
#define KNCFG_TIME_MAX 4102444799LL /* 2099-12-31 23:59:59 UTC */
#define KNCFG_UTC_OFFSET_MIN (-720)
#define KNCFG_UTC_OFFSET_MAX 840

typedef struct KnTimeConfig {
  int64_t utc_seconds;        /* the device's clock, seconds since 1970-01-01 UTC; read live */
  int32_t utc_offset_minutes; /* the device's time zone, KNCFG_UTC_OFFSET_MIN..MAX */
  uint8_t ntp_enable;         /* 1: the device keeps its clock from ntp_server (utc_seconds of a set
                                 is then ignored); 0: a set puts the clock to utc_seconds */
  uint8_t reserved1[3];
  char ntp_server[64]; /* host name or dotted IPv4; required when ntp_enable is 1 */
  uint8_t reserved[16];
} KnTimeConfig;
VL_STATIC_ASSERT(sizeof(KnTimeConfig) == 96, "KnTimeConfig is 96 bytes");

typedef struct KnRuntimeState {
  uint64_t uptime_seconds; /* since the device last started */
  uint32_t cpu_percent;
  uint32_t memory_percent;
  uint32_t sessions; /* logged-in sessions, this one included */
  uint8_t reserved[12];
} KnRuntimeState;
VL_STATIC_ASSERT(sizeof(KnRuntimeState) == 32, "KnRuntimeState is 32 bytes");

typedef struct KnDeviceInformation {
  char model[32];
  char serial_number[48];
  char firmware_version[32];
  char hardware_version[32];
  char mac[24];
  char device_name[32];
  uint32_t channel_count; /* video channels: KNCFG_TYPE_VIDEO takes channels 0..channel_count-1 */
  uint32_t alarm_in_count;
  uint32_t alarm_out_count;
  uint8_t reserved[44];
} KnDeviceInformation;
VL_STATIC_ASSERT(sizeof(KnDeviceInformation) == 256, "KnDeviceInformation is 256 bytes");

#define KNCFG_USER_ADMIN 1u
#define KNCFG_USER_OPERATOR 2u
#define KNCFG_USER_VIEWER 3u
#define KNCFG_USERS_MAX 16u

/* One entry of the user list (KNCFG_TYPE_USERS). */
typedef struct KnUserEntry {
  char name[24];  /* 1..23 characters: letters, digits, '_', '.', '-' */
  uint32_t level; /* KNCFG_USER_* */
  uint32_t flags; /* 0 */
} KnUserEntry;
VL_STATIC_ASSERT(sizeof(KnUserEntry) == 32, "KnUserEntry is 32 bytes");

/* Channels of KNCFG_TYPE_USER_CHANGE. */
#define KNCFG_USER_ADD 1
#define KNCFG_USER_SET_PASSWORD 2
#define KNCFG_USER_REMOVE 3

/* The password hash a KnUserChange carries, as a login's Challenge names it: 2 = Argon2id (version
 * 1.3, one lane) with the given passes and memory. */
#define KNCFG_KDF_ARGON2ID 2u

/* A change of the user list. The password itself never travels: the block carries a fresh salt,
 * the hash parameters and the login key derived with them, which is what the device keeps. Remove
 * uses only the name. */
typedef struct KnUserChange {
  char name[24];
  uint32_t level; /* add: the new user's level; otherwise 0 */
  uint8_t kdf;    /* add and set-password: KNCFG_KDF_ARGON2ID; remove: 0 */
  uint8_t reserved1;
  uint16_t kdf_passes;     /* Argon2id time cost */
  uint16_t kdf_memory_mib; /* Argon2id memory in MiB */
  uint16_t reserved2;
  uint8_t salt[16];
  uint8_t key[32];
} KnUserChange;
VL_STATIC_ASSERT(sizeof(KnUserChange) == 84, "KnUserChange is 84 bytes");

/* Last error of a device that refuses a well-formed change (a user that exists already or does not
 * exist, the last administrator, an address another device holds). A malformed block or one that
 * breaks the rules below gives 0x80000001 (bad request). */
#define KNCFG_ERR_REFUSED 0x80000004u

/* ---- Rules ------------------------------------------------------------------------------------- */

/* What a check found wrong, by field. */
typedef enum KnCfgError {
  KNCFG_OK = 0,
  KNCFG_BAD_IP,
  KNCFG_BAD_NETMASK,
  KNCFG_BAD_GATEWAY,
  KNCFG_BAD_DNS1,
  KNCFG_BAD_DNS2,
  KNCFG_BAD_DATA_PORT,
  KNCFG_BAD_WEB_PORT,
  KNCFG_BAD_SWITCH, /* a 0/1 field holds another value */
  KNCFG_BAD_CODEC,
  KNCFG_BAD_RESOLUTION,
  KNCFG_BAD_FRAME_RATE,
  KNCFG_BAD_BIT_RATE,
  KNCFG_BAD_RATE_CONTROL,
  KNCFG_BAD_TIME,
  KNCFG_BAD_UTC_OFFSET,
  KNCFG_BAD_NTP_SERVER,
  KNCFG_BAD_USER_NAME,
  KNCFG_BAD_USER_LEVEL,
  KNCFG_BAD_KDF,
  KNCFG_BAD_CHANNEL
} KnCfgError;

/* The length of a text field up to its NUL; width when it has none (then it is not a C text). */
static inline size_t KnCfgFieldLength(const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return n;
}

/* Strict dotted IPv4 inside a text field: four decimal numbers 0..255 of one to three digits and
 * nothing else, NUL-terminated within the field. 1 and the address in host order, else 0. */
static inline int KnCfgParseIpv4(const char* field, size_t width, uint32_t* out) {
  size_t len = KnCfgFieldLength(field, width);
  uint32_t value = 0;
  size_t i = 0;
  int part;
  if (len == width) return 0;
  for (part = 0; part < 4; ++part) {
    uint32_t n = 0;
    size_t digits = 0;
    while (i < len && digits < 4) {
      uint32_t d = 0;
      while (d < 10u && "0123456789"[d] != field[i]) ++d;
      if (d == 10u) break;
      n = n * 10u + d;
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || n > 255u) return 0;
    value = (value << 8) | n;
    if (part < 3) {
      if (i >= len || field[i] != '.') return 0;
      ++i;
    }
  }
  if (i != len) return 0;
  if (out != NULL) *out = value;
  return 1;
}

/* A netmask: contiguous ones from the top, a prefix of 1..30 bits. */
static inline int KnCfgNetmaskValid(uint32_t mask) {
  uint32_t hosts = ~mask;
  if (mask == 0u || (hosts & (hosts + 1u)) != 0u) return 0;
  return hosts >= 3u;
}

static inline KnCfgError KnNetworkConfigCheck(const KnNetworkConfig* c) {
  uint32_t ip = 0, mask = 0, gateway = 0, dns = 0;
  if (!KnCfgParseIpv4(c->ip, sizeof c->ip, &ip)) return KNCFG_BAD_IP;
  if ((ip >> 24) == 0u || (ip >> 24) >= 224u) return KNCFG_BAD_IP;
  if (!KnCfgParseIpv4(c->netmask, sizeof c->netmask, &mask) || !KnCfgNetmaskValid(mask))
    return KNCFG_BAD_NETMASK;
  /* Neither the subnet's own address nor its broadcast address. */
  if ((ip & ~mask) == 0u || (ip & ~mask) == ~mask) return KNCFG_BAD_IP;
  if (!KnCfgParseIpv4(c->gateway, sizeof c->gateway, &gateway)) return KNCFG_BAD_GATEWAY;
  if (gateway != 0u && ((gateway & mask) != (ip & mask) || gateway == ip || (gateway & ~mask) == ~mask ||
                        (gateway & ~mask) == 0u))
    return KNCFG_BAD_GATEWAY;
  if (KnCfgFieldLength(c->dns1, sizeof c->dns1) != 0 || c->dns_enable == 1u) {
    if (!KnCfgParseIpv4(c->dns1, sizeof c->dns1, &dns) || dns == 0u) return KNCFG_BAD_DNS1;
  }
  if (KnCfgFieldLength(c->dns2, sizeof c->dns2) != 0) {
    if (!KnCfgParseIpv4(c->dns2, sizeof c->dns2, &dns) || dns == 0u) return KNCFG_BAD_DNS2;
  }
  if (c->data_port == 0u) return KNCFG_BAD_DATA_PORT;
  if (c->web_port == 0u || c->web_port == c->data_port) return KNCFG_BAD_WEB_PORT;
  if (c->dhcp > 1u || c->dns_enable > 1u) return KNCFG_BAD_SWITCH;
  return KNCFG_OK;
}

static inline int KnResolutionSupported(uint32_t width, uint32_t height) {
  size_t i;
  for (i = 0; i < KNCFG_RESOLUTION_COUNT; ++i)
    if (KnResolutions[i].width == width && KnResolutions[i].height == height) return 1;
  return 0;
}

static inline KnCfgError KnVideoEncodingCheck(const KnVideoEncoding* v) {
  if (v->codec < KNCFG_CODEC_H264 || v->codec > KNCFG_CODEC_MJPEG) return KNCFG_BAD_CODEC;
  if (!KnResolutionSupported(v->width, v->height)) return KNCFG_BAD_RESOLUTION;
  if (v->frame_rate < 1u || v->frame_rate > KNCFG_FRAME_RATE_MAX) return KNCFG_BAD_FRAME_RATE;
  if (v->bit_rate_kbps < KNCFG_BIT_RATE_MIN_KBPS || v->bit_rate_kbps > KNCFG_BIT_RATE_MAX_KBPS)
    return KNCFG_BAD_BIT_RATE;
  if (v->rate_control > KNCFG_RATE_VBR) return KNCFG_BAD_RATE_CONTROL;
  return KNCFG_OK;
}

/* A host name or address: 1..63 characters of letters, digits, '.' and '-', NUL-terminated. */
static inline int KnCfgHostNameValid(const char* field, size_t width) {
  size_t len = KnCfgFieldLength(field, width), i;
  if (len == 0 || len == width) return 0;
  for (i = 0; i < len; ++i) {
    char ch = field[i];
    int ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
             ch == '-';
    if (!ok) return 0;
  }
  return field[0] != '.' && field[0] != '-';
}

static inline KnCfgError KnTimeConfigCheck(const KnTimeConfig* t) {
  if (t->ntp_enable > 1u) return KNCFG_BAD_SWITCH;
  if (t->ntp_enable == 0u && (t->utc_seconds < KNCFG_TIME_MIN || t->utc_seconds > KNCFG_TIME_MAX))
    return KNCFG_BAD_TIME;
  if (t->utc_offset_minutes < KNCFG_UTC_OFFSET_MIN || t->utc_offset_minutes > KNCFG_UTC_OFFSET_MAX)
    return KNCFG_BAD_UTC_OFFSET;
  if (t->ntp_enable == 1u && !KnCfgHostNameValid(t->ntp_server, sizeof t->ntp_server))
    return KNCFG_BAD_NTP_SERVER;
  if (t->ntp_enable == 0u && KnCfgFieldLength(t->ntp_server, sizeof t->ntp_server) != 0 &&
      !KnCfgHostNameValid(t->ntp_server, sizeof t->ntp_server))
    return KNCFG_BAD_NTP_SERVER;
  return KNCFG_OK;
}

/* A user name: 1..23 characters of letters, digits, '_', '.' and '-', NUL-terminated. */
static inline int KnUserNameValid(const char* field, size_t width) {
  size_t len = KnCfgFieldLength(field, width), i;
  if (len == 0 || len == width) return 0;
  for (i = 0; i < len; ++i) {
    char ch = field[i];
    int ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
             ch == '.' || ch == '-';
    if (!ok) return 0;
  }
  return 1;
}

/* channel: KNCFG_USER_ADD, KNCFG_USER_SET_PASSWORD or KNCFG_USER_REMOVE. */
static inline KnCfgError KnUserChangeCheck(int32_t channel, const KnUserChange* u) {
  if (channel != KNCFG_USER_ADD && channel != KNCFG_USER_SET_PASSWORD && channel != KNCFG_USER_REMOVE)
    return KNCFG_BAD_CHANNEL;
  if (!KnUserNameValid(u->name, sizeof u->name)) return KNCFG_BAD_USER_NAME;
  if (channel == KNCFG_USER_ADD && (u->level < KNCFG_USER_ADMIN || u->level > KNCFG_USER_VIEWER))
    return KNCFG_BAD_USER_LEVEL;
  if (channel != KNCFG_USER_REMOVE &&
      (u->kdf != KNCFG_KDF_ARGON2ID || u->kdf_passes == 0u || u->kdf_memory_mib == 0u))
    return KNCFG_BAD_KDF;
  return KNCFG_OK;
}

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_KORNET_CONFIG_H */

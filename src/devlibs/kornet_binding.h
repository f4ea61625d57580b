// Binding of the camera network library's operations to their ordinals. The library exports one
// table indexed by ordinal (KorNetSdkOrdinalTable); every name the application calls is looked up
// there once, and a missing entry is reported by its ordinal and name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kornetsdk.h"
#include "vl_records.h"  // VL_STATIC_ASSERT, used by kornetsdk.h

namespace vla::devlibs {

// Every entry point the application uses, by name.
struct KorNetFunctions {
  PFN_KorNetLogin Login = nullptr;
  PFN_KorNetGetConfig GetConfig = nullptr;
  PFN_KorNetSetConfig SetConfig = nullptr;
  PFN_KorNetGetConfigEx GetConfigEx = nullptr;
  PFN_KorNetSetConfigEx SetConfigEx = nullptr;
  PFN_KorNetQueryState QueryState = nullptr;
  PFN_KorNetGetSetting GetSetting = nullptr;
  PFN_KorNetSetSetting SetSetting = nullptr;
  PFN_KorNetGetList GetList = nullptr;
  PFN_KorNetSetList SetList = nullptr;
  PFN_KorNetGetInfo GetInfo = nullptr;
  PFN_KorNetGetLarge GetLargeA = nullptr;
  PFN_KorNetSetLarge SetLargeA = nullptr;
  PFN_KorNetGetLarge GetLargeB = nullptr;
  PFN_KorNetSetLarge SetLargeB = nullptr;
  PFN_KorNetControl Control = nullptr;
  PFN_KorNetGetBuffer GetBuffer = nullptr;
  PFN_KorNetStartNotify StartNotify = nullptr;
  PFN_KorNetStartNotifyEx StartNotifyEx = nullptr;
  PFN_KorNetOpenChannel OpenChannel = nullptr;
  PFN_KorNetChannelSend ChannelSend = nullptr;
  PFN_KorNetCloseChannel CloseChannel = nullptr;
  PFN_KorNetGetLastError GetLastError = nullptr;
};

// One name and the ordinal it is bound to.
struct KorNetOrdinal {
  const char* name;
  uint32_t ordinal;
};

// The 23 names with their ordinals, in the order Bind looks them up.
std::span<const KorNetOrdinal> KorNetOrdinals();

struct KorNetBindResult {
  enum class Status {
    kOk,
    kNoTable,         // the table pointer, or its procs, is null
    kMissingOrdinal,  // the ordinal lies past the table's count, or its entry is null
  };
  Status status = Status::kOk;
  uint32_t ordinal = 0;   // the first missing ordinal (kMissingOrdinal)
  const char* name = "";  // its name, e.g. "KorNetLogin"
  bool ok() const { return status == Status::kOk; }
  // A readable description, e.g. "kornetsdk: ordinal 72 (KorNetGetConfig) is missing".
  std::string Describe() const;
};

// Binds every name from the table. On success out holds all entry points; on failure out is left
// all null and the result names the first missing ordinal.
KorNetBindResult BindKorNet(const KorNetOrdinalTable* table, KorNetFunctions& out);

}  // namespace vla::devlibs

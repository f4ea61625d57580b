/*
 * Binds the kornetsdk entry points from an ordinal table that the library exports. BindKorNet
 * first checks that the table exists and that each of the 23 listed ordinals lies within its count
 * and is non-null. Only then does it cast each slot to its typed function pointer and store the
 * whole set in out. KorNetBindResult records which ordinal was missing, and Describe turns that
 * into a message. KorNetOrdinals exposes the same name and ordinal list to callers.
 */
#include "kornet_binding.h"

#include <array>

namespace vla::devlibs {
namespace {

// Holds each entry point BindKorNet needs, paired with its name, and the name labels a missing
// ordinal in a failed result. Logout is not listed here because the interface calls it outside the
// ordinal table.
constexpr std::array<KorNetOrdinal, 23> kOrdinals = {{
    {"KorNetLogin", KORNET_ORD_LOGIN},
    {"KorNetGetConfig", KORNET_ORD_GET_CONFIG},
    {"KorNetSetConfig", KORNET_ORD_SET_CONFIG},
    {"KorNetGetConfigEx", KORNET_ORD_GET_CONFIG_EX},
    {"KorNetSetConfigEx", KORNET_ORD_SET_CONFIG_EX},
    {"KorNetQueryState", KORNET_ORD_QUERY_STATE},
    {"KorNetGetSetting", KORNET_ORD_GET_SETTING},
    {"KorNetSetSetting", KORNET_ORD_SET_SETTING},
    {"KorNetGetList", KORNET_ORD_GET_LIST},
    {"KorNetSetList", KORNET_ORD_SET_LIST},
    {"KorNetGetInfo", KORNET_ORD_GET_INFO},
    {"KorNetGetLargeA", KORNET_ORD_GET_LARGE_A},
    {"KorNetSetLargeA", KORNET_ORD_SET_LARGE_A},
    {"KorNetGetLargeB", KORNET_ORD_GET_LARGE_B},
    {"KorNetSetLargeB", KORNET_ORD_SET_LARGE_B},
    {"KorNetControl", KORNET_ORD_CONTROL},
    {"KorNetGetBuffer", KORNET_ORD_GET_BUFFER},
    {"KorNetStartNotify", KORNET_ORD_START_NOTIFY},
    {"KorNetStartNotifyEx", KORNET_ORD_START_NOTIFY_EX},
    {"KorNetOpenChannel", KORNET_ORD_OPEN_CHANNEL},
    {"KorNetChannelSend", KORNET_ORD_CHANNEL_SEND},
    {"KorNetCloseChannel", KORNET_ORD_CLOSE_CHANNEL},
    {"KorNetGetLastError", KORNET_ORD_GET_LAST_ERROR},
}};

// The entry point of one ordinal, cast to the signature its name has. void (*)(void) is the
// generic function pointer type of the table; converting back to the real type is what the
// library's export table promises.
template <typename Fn>
Fn As(KorNetProc proc) {
  return reinterpret_cast<Fn>(proc);
}

}  // namespace

std::span<const KorNetOrdinal> KorNetOrdinals() {
  // A view of the static table, valid for the whole program.
  return kOrdinals;
}

std::string KorNetBindResult::Describe() const {
  switch (status) {
    case Status::kOk:
      return "kornetsdk: all entry points bound";
    case Status::kNoTable:
      return "kornetsdk: the library exports no ordinal table";
    case Status::kMissingOrdinal:
      break;
  }
  // Only kMissingOrdinal reaches this line, so ordinal and name are set. For example, ordinal n
  // named KorNetControl reads "kornetsdk: ordinal n (KorNetControl) is missing".
  return "kornetsdk: ordinal " + std::to_string(ordinal) + " (" + name + ") is missing";
}

KorNetBindResult BindKorNet(const KorNetOrdinalTable* table, KorNetFunctions& out) {
  // Cleared first, so after either failure out holds no pointer from an earlier bind.
  out = KorNetFunctions{};
  KorNetBindResult result;
  if (table == nullptr || table->procs == nullptr) {
    result.status = KorNetBindResult::Status::kNoTable;
    return result;
  }
  for (const KorNetOrdinal& entry : kOrdinals) {
    // The whole table is validated before any pointer is stored, so binding is all or nothing. The
    // first failing entry in list order is reported; for example, a table with count 10 fails at
    // the first listed ordinal of 10 or more.
    if (entry.ordinal >= table->count || table->procs[entry.ordinal] == nullptr) {
      result.status = KorNetBindResult::Status::kMissingOrdinal;
      result.ordinal = entry.ordinal;
      result.name = entry.name;
      return result;
    }
  }
  // Indexing is unchecked here because the loop above tested every ordinal used below for range
  // and null.
  const auto proc = [table](uint32_t ordinal) { return table->procs[ordinal]; };
  KorNetFunctions bound;
  bound.Login = As<PFN_KorNetLogin>(proc(KORNET_ORD_LOGIN));
  bound.GetConfig = As<PFN_KorNetGetConfig>(proc(KORNET_ORD_GET_CONFIG));
  bound.SetConfig = As<PFN_KorNetSetConfig>(proc(KORNET_ORD_SET_CONFIG));
  bound.GetConfigEx = As<PFN_KorNetGetConfigEx>(proc(KORNET_ORD_GET_CONFIG_EX));
  bound.SetConfigEx = As<PFN_KorNetSetConfigEx>(proc(KORNET_ORD_SET_CONFIG_EX));
  bound.QueryState = As<PFN_KorNetQueryState>(proc(KORNET_ORD_QUERY_STATE));
  bound.GetSetting = As<PFN_KorNetGetSetting>(proc(KORNET_ORD_GET_SETTING));
  bound.SetSetting = As<PFN_KorNetSetSetting>(proc(KORNET_ORD_SET_SETTING));
  bound.GetList = As<PFN_KorNetGetList>(proc(KORNET_ORD_GET_LIST));
  bound.SetList = As<PFN_KorNetSetList>(proc(KORNET_ORD_SET_LIST));
  bound.GetInfo = As<PFN_KorNetGetInfo>(proc(KORNET_ORD_GET_INFO));
  // A and B share one getter signature and one setter signature, differing only in their ordinals.
  bound.GetLargeA = As<PFN_KorNetGetLarge>(proc(KORNET_ORD_GET_LARGE_A));
  bound.SetLargeA = As<PFN_KorNetSetLarge>(proc(KORNET_ORD_SET_LARGE_A));
  bound.GetLargeB = As<PFN_KorNetGetLarge>(proc(KORNET_ORD_GET_LARGE_B));
  bound.SetLargeB = As<PFN_KorNetSetLarge>(proc(KORNET_ORD_SET_LARGE_B));
  bound.Control = As<PFN_KorNetControl>(proc(KORNET_ORD_CONTROL));
  bound.GetBuffer = As<PFN_KorNetGetBuffer>(proc(KORNET_ORD_GET_BUFFER));
  bound.StartNotify = As<PFN_KorNetStartNotify>(proc(KORNET_ORD_START_NOTIFY));
  bound.StartNotifyEx = As<PFN_KorNetStartNotifyEx>(proc(KORNET_ORD_START_NOTIFY_EX));
  bound.OpenChannel = As<PFN_KorNetOpenChannel>(proc(KORNET_ORD_OPEN_CHANNEL));
  bound.ChannelSend = As<PFN_KorNetChannelSend>(proc(KORNET_ORD_CHANNEL_SEND));
  bound.CloseChannel = As<PFN_KorNetCloseChannel>(proc(KORNET_ORD_CLOSE_CHANNEL));
  bound.GetLastError = As<PFN_KorNetGetLastError>(proc(KORNET_ORD_GET_LAST_ERROR));
  // out is assigned only after all 23 casts, and result is returned still in its default state.
  out = bound;
  return result;
}

}  // namespace vla::devlibs

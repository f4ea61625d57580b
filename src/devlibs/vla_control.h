/* Hosted controls: a shared object beside the program that gives its host a widget and answers
 * dispatch calls by number, with typed arguments. The host finds the control by its class id: it
 * loads the control libraries of its folder (files named VLA_CONTROL_FILE_PREFIX...".so") at run
 * time and keeps the one whose entry point names that class id. Nothing links against a control.
 *
 * Host and control share one Qt: the widgets that cross this interface are QWidget pointers. */
#ifndef VLA_DEVLIBS_VLA_CONTROL_H
#define VLA_DEVLIBS_VLA_CONTROL_H

#include <stdint.h>

#include "vl_api.h"

#ifdef __cplusplus
extern "C" {
typedef char16_t VlaChar16;
#else
#include <uchar.h>
typedef char16_t VlaChar16; /* uint_least16_t: the same 16-bit unit */
#endif

#define VLA_CONTROL_ABI_VERSION 1u
#define VLA_CONTROL_FILE_PREFIX "libvlactl-"
#define VLA_CONTROL_ENTRY_NAME "VlaControlEntry"

/* Argument types (the numbers of the matching automation variant types). */
#define VLA_ARG_EMPTY 0u
#define VLA_ARG_I4 3u       /* 32-bit integer */
#define VLA_ARG_BSTR 8u     /* text: NUL-terminated UTF-16, valid for the duration of the call */
#define VLA_ARG_INT_PTR 37u /* pointer-sized integer: where a pointer travels */

typedef struct VlaArg {
  uint32_t type; /* VLA_ARG_* */
  int32_t i4;
  intptr_t int_ptr;
  const VlaChar16* bstr;
} VlaArg;

/* Results of a dispatch call. */
#define VLA_DISP_OK 0
#define VLA_DISP_E_UNKNOWN_ID (-1)    /* no method with that id */
#define VLA_DISP_E_BAD_ARG_COUNT (-2) /* wrong number of arguments */
#define VLA_DISP_E_TYPE_MISMATCH (-3) /* an argument of another type */
#define VLA_DISP_E_BAD_CONTROL (-4)   /* a null control */

/* The parameter callbacks a control may be handed (the configuration control's dispatch ids 6 and
 * 7): (parameter type, channel or sub-command, the control's buffer, its size, the host's user data). */
typedef int32_t (*VlaParmCallback)(uint32_t type, int32_t channel, void* buffer, uint32_t size, void* user);

typedef struct VlaControl VlaControl; /* a control instance, opaque to the host */

typedef struct VlaControlApi {
  uint32_t abi_version; /* VLA_CONTROL_ABI_VERSION */
  const char* class_id; /* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" */
  /* Creates a control whose widget is a child of parent (a QWidget*), with the host's control id. */
  VlaControl* (*create)(void* parent, int32_t control_id);
  /* The control's widget (a QWidget*); the control owns it. */
  void* (*widget)(VlaControl* control);
  /* Calls method dispid with args; result (may be NULL) receives the return value (VLA_ARG_EMPTY for
   * none). VLA_DISP_OK or a VLA_DISP_E_* code. UI thread only. */
  int32_t (*invoke)(VlaControl* control, int32_t dispid, const VlaArg* args, uint32_t arg_count,
                    VlaArg* result);
  /* Destroys the control and its widget. It has finished every callback call when this returns
   * and makes none afterwards. */
  void (*destroy)(VlaControl* control);
} VlaControlApi;

/* The entry point every control library exports. */
typedef const VlaControlApi* (*PFN_VlaControlEntry)(void);

#ifdef __cplusplus
}
#endif

#endif /* VLA_DEVLIBS_VLA_CONTROL_H */

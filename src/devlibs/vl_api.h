/* Export and calling-convention markers shared by the device-library headers. */
#ifndef VLA_DEVLIBS_VL_API_H
#define VLA_DEVLIBS_VL_API_H

#if defined(VLA_BUILDING_DEVICE_LIBRARY)
#define VL_API __attribute__((visibility("default")))
#else
#define VL_API
#endif

/* The libraries' callbacks use the platform's C calling convention (there is no callee-cleans
 * convention on x86-64 Linux); the marker keeps the declarations readable. */
#define VL_CALLBACK

/* Where a search and a setting broadcast go. One setting for every library, read from the
 * environment variable VLA_SEARCH_SCOPE each time a search or broadcast starts:
 *   "loopback"             127.255.255.255 (each simulated device on its own 127.x.y.z address)
 *   "lan"                  the broadcast address of every IPv4 interface that is up
 *   "list:A,B,..."         the listed IPv4 addresses, one datagram each
 * An unset or empty variable means "lan": a real installation searches the real network.
 * VLA_PORT_BASE moves every port of every protocol by the same offset (see docs/protocol.md), so
 * that several simulated networks can share one loopback. */
#define VL_SCOPE_ENV "VLA_SEARCH_SCOPE"
#define VL_PORT_BASE_ENV "VLA_PORT_BASE"

/* The port base when VLA_PORT_BASE is unset or empty. It lies below the kernel's ephemeral range
 * (32768 and up on Linux), so that no outgoing connection of a busy machine ever holds it. */
#define VL_DEFAULT_PORT_BASE 24000

#endif /* VLA_DEVLIBS_VL_API_H */

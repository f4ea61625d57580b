// Everything of the wire codec in one include.
#pragma once

#include "vla/wire/bytes.h"
#include "vla/wire/crypto.h"
#include "vla/wire/datagram.h"
#include "vla/wire/frame.h"
#include "vla/wire/image.h"
#include "vla/wire/ipv4.h"
#include "vla/wire/protocol.h"
#include "vla/wire/scope.h"

// The configuration blocks of camera-library devices (kornet_config.h) as the simulator keeps them:
// built from the device's live state on a get, checked and taken on a set. Every other key of the
// camera network store stays plain bytes (simulator.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "simulator.h"

namespace vla::sim {

// Takes a network block: the last error (0 when taken). Provided by the simulator, which moves the
// device and opens a listener for a new data port.
using NetworkSetter = std::function<std::uint32_t(const KnNetworkConfig&)>;

// Answers rq when it addresses a configuration block; false when it does not (the plain store
// answers it then). Called with the simulator's lock held.
bool answer_camera_block(Device& d, const wire::KnRequest& rq, wire::KnReply& reply,
                         const NetworkSetter& set_network);

// The device's account of a login name, or nullptr.
Account* find_account(Device& d, std::string_view name);

}  // namespace vla::sim

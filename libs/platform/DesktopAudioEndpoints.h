#pragma once
// The desktop sound server's endpoints (PulseAudio, or PipeWire serving
// its protocol): each device of the server's list gives a render endpoint
// for its outputs and a capture endpoint for its inputs, both of one
// adapter named after the device. Where no server runs the list is empty.
//
// The server says nothing of jacks or disabled devices: a listed endpoint
// is ACTIVE, and one listed earlier in this process that has gone is
// NOTPRESENT until it comes back. Notifications come from watching the
// list on a thread of its own while a client is registered: an endpoint
// seen for the first time is added, one that goes or comes back changes
// state, a new default endpoint is announced, and every change is also a
// device-change message.

#include "platform/AudioEndpoints.h"

#include <memory>

namespace platform::audio {

// The process's one view of the server.
std::shared_ptr<EndpointSystem> desktopEndpointSystem();

} // namespace platform::audio

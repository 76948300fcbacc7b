#pragma once
// Real-time scheduling for a thread that keeps an audio card's time.

namespace platform {

// The calling thread at a high real-time priority; false (and unchanged)
// without the right to it.
bool raiseCurrentThreadToRealTime();

} // namespace platform

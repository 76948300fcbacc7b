#pragma once
// For callbacks on threads a library owns and stops by cancelling them (the
// Jack library's): a callback cut off half-way would leave its own state (a
// count, a lock) torn, so it holds cancellation off while it runs and lets it
// go as its last step, where a waiting cancel then ends the thread. Not in a
// destructor: the cancel unwinds, and no unwinding may leave a destructor.

namespace platform {

// Returns the state to give back to releaseCancellation.
int holdCancellation();
void releaseCancellation(int previous);

// Ends the calling thread here, unwound as a cancel would unwind it, for a
// callback that knows its thread is about to be cancelled at a worse place.
[[noreturn]] void endCallingThread();

} // namespace platform

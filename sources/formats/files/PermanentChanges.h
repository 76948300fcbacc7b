#pragma once
// The one question asked before a setting is written where it outlasts the
// user's own settings. Any thread.

// Asks once per run before a change is made permanent: OK answers true now
// and for every later call, Cancel false and the question comes again.
bool ConfirmPermanentChanges();

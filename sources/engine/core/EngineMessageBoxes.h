#pragma once
// The engine's small questions and notes to the user, from any thread.

#include <cstdint>
#include <string>

// Shows the text with an OK button, no icon and the process's caption; for
// job queues that carry the text with the call.
void ShowMessageText(std::string text);

// Asks once per run before a change is made permanent: OK answers true now
// and for every later call, Cancel false and the question comes again.
bool ConfirmPermanentChanges();

// Tells the user that the background loader ran short of memory and purged
// samples of unplayed zones; counts how often it was told.
void ShowLowMemoryWarning();
int32_t GetLowMemoryWarningCount();

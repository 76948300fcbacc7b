#pragma once
// The engine's small questions and notes to the user, from any thread.

#include "formats/files/PermanentChanges.h"

#include <cstdint>
#include <string>

// Shows the text with an OK button, no icon and the process's caption; for
// job queues that carry the text with the call.
void ShowMessageText(std::string text);


// Tells the user that the background loader ran short of memory and purged
// samples of unplayed zones; counts how often it was told.
void ShowLowMemoryWarning();
int32_t GetLowMemoryWarningCount();

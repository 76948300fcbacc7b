#pragma once
// The engine's small questions and notes to the user, from any thread.

#include <string>

// Shows the text with an OK button, no icon and the process's caption; for
// job queues that carry the text with the call.
void ShowMessageText(std::string text);

// Asks once per run before a change is made permanent: OK answers true now
// and for every later call, Cancel false and the question comes again.
bool ConfirmPermanentChanges();

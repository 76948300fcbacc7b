#pragma once
// A host's project state read back into the whole multi: the sound-container
// form and the older binary and version-2 forms. Failures are told in the
// words of a project, after the recall has returned to the host. UI thread.

#include <cstddef>

class BEngine;
namespace OV::GP {
class Stream;
}

inline constexpr const char* kRecallNewerVersionMessage =
    "This project was generated using a newer version of the application.\nPlease upgrade your copy to recall the "
    "project.";
inline constexpr const char* kRecallFailedMessage = "The project could not be recalled for unknown reasons.";

// True when the multi was replaced; otherwise the multi is empty (and the
// user was told unless they cancelled).
bool RecallHostProject(BEngine& engine, OV::GP::Stream& stream, bool quiet);
// True when the multi was replaced. A failed read leaves the multi as it was;
// the oldest binary form is not read.
bool LoadHostMultiFromMemory(BEngine& engine, const void* data, size_t length);

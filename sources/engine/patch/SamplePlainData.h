#pragma once
// Reading the frames of a plain sample file (WAV, AIFF, SND) into the sample's
// memory: the whole sample, or only the window that direct-from-disk playback
// keeps resident.

#include <cstdint>

class BFileBase;
class BSample;

// The file stands at the sample's first frame; the sample's information record
// is filled already. Returns a SampleLoadStatus: 0, 10 when the data is already
// resident or not wanted, 2 for a short file or read, 3 for an unusable record,
// 4 when the memory cannot be had. A file shorter than its record announces
// shrinks the record to the frames that are there.
int32_t ReadSamplePlainData(BSample& sample, BFileBase& file);

class BSampleInfo;

// The frames [first, end) that stay resident for a sample streamed from disk:
// a window of the record's read-ahead size (bytes at `bytesPerFrame`) around its
// start frame, backwards from the end for a negative size, rounded out to whole
// 512-frame blocks. False when the window is empty.
bool ComputeResidentWindow(const BSampleInfo& info, int64_t bytesPerFrame, int64_t& first, int64_t& end);

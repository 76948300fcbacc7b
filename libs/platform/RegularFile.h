#pragma once
// Opening a regular file as a stdio stream, and what its open descriptor knows.
// Size and length go through the descriptor, never the path: a file renamed over
// the path after the open must not mix with the one that was opened.

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens for reading, or reading and writing; create also makes the file and
// empties it. The open never blocks (a FIFO or device would wait for a peer)
// and anything but a regular file is refused. Null on failure, with an errno
// value in outError: EISDIR for a folder, EINVAL for any other kind of entry.
std::FILE* openRegularFile(const std::string& path, bool write, bool create, int& outError);
// For reading and writing, made when missing, but kept as it is: a writer
// that must lock the file before it may empty it (truncateStream) opens so.
std::FILE* openRegularFileKeepingContents(const std::string& path, int& outError);

// The size of the stream's file as the descriptor sees it; false when unknown.
bool streamFileSize(std::FILE* stream, uint64_t& outSize);

// Sets the stream's file to `size` bytes through its descriptor.
bool truncateStream(std::FILE* stream, uint64_t size);

} // namespace platform

#pragma once
// The MIDI files the editors hand out by dragging them to another program.
// Their names come from instrument content (a sample's name, a script's
// export area), so they are made into one safe file name first. UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class BEngineOperations;

namespace midi_drag_file {

// Room for the extension within a file system's 255-byte names.
inline constexpr size_t kMaxNameBytes = 200;

// `name` as one file name in its folder: path separators, control
// characters and bytes that start no UTF-8 sequence become '_', and a long
// name is cut at a whole character; `fallback` for an empty, "." or ".."
// name.
std::string FileNameOf(std::string_view name, std::string_view fallback);

// The user's cache folder / "Tessaro" / "MIDI", made when missing; empty
// when there is no cache folder.
std::filesystem::path Folder();

// The slices of zone `zoneIndex` as the notes `keys` (one a slice) in a MIDI
// file at `path`, in the zone's time signature (4/4 when it has none) and at
// the sample file's own tempo when it has one, else the zone's; false when
// nothing was written.
bool WriteZoneSlices(BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex,
                     const std::filesystem::path& path, const std::string& trackName,
                     const std::vector<int16_t>& keys);

// Drags the written file out as a copy for another program to take; the
// file stays behind for it and is listed among the files to delete, which
// nothing deletes yet (edited samples share that list and may still be in use).
void OfferForDrop(const std::filesystem::path& file);

} // namespace midi_drag_file

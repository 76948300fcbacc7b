/*
 * Names, writes and drags out MIDI files made from a zone's slices. The functions do not call one
 * another: a caller builds a path from Folder and FileNameOf, has WriteZoneSlices fill it and
 * passes it to OfferForDrop once that succeeded.
 */
#include "tessaroui/editor/MidiDragFile.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/MidiExports.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "formats/files/DeferredDeletions.h"
#include "gp/TextEncoding.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"

#include <system_error>

namespace midi_drag_file {

std::string FileNameOf(std::string_view name, std::string_view fallback)
{
    std::string safe;
    size_t pos = 0;
    while (pos < name.size()) {
        const size_t start = pos;
        char32_t c = OV::GP::decodeUTF8OrReplacement(name, pos);
        // A replacement read from one byte was no character of the name.
        const bool invalid = c == OV::GP::kReplacementCharacter && pos == start + 1;
        // "a/b" becomes "a_b". A replacement character really present in the name takes three
        // bytes, so it is kept.
        if (invalid || c < 0x20 || c == 0x7F || c == '/' || c == '\\') c = '_';
        std::string piece;
        OV::GP::appendCodePoint(piece, c);
        // Checked before appending, so no character is split: at 199 bytes a two-byte character
        // would make 201, and the name ends there.
        if (safe.size() + piece.size() > kMaxNameBytes) break;
        safe += piece;
    }
    if (safe.empty() || safe == "." || safe == "..") return std::string(fallback);
    return safe;
}

std::filesystem::path Folder()
{
    const std::filesystem::path own = GetProgramTemporaryFolder();
    // An empty path must be caught here, or the folder would become a relative "MIDI" in the
    // working directory.
    if (own.empty()) return {};
    std::filesystem::path folder = own / "MIDI";
    // A folder that cannot be made fails the write into it.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

bool WriteZoneSlices(BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex,
                     const std::filesystem::path& path, const std::string& trackName,
                     const std::vector<int16_t>& keys)
{
    int32_t numerator = 4;
    int32_t denominator = 4;
    // Both are set again, in case the failed call changed one of them.
    if (engine.ZoneOperations().GetZoneTimeSignature(programIndex, zoneIndex, numerator, denominator) != 0)
        numerator = denominator = 4;
    // The zone may have gone while a question waited.
    const BProgram* program = engine.IsProgramSlotUsed(programIndex) ? engine.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr) return false;
    float tempo = zone->fileTempo;
    // Written as a negation so that a tempo that is not a number also falls back to the zone's.
    if (!(tempo > 0.0f)) engine.ZoneOperations().GetZoneTempo(programIndex, zoneIndex, tempo);
    return ExportZoneSlicesAsMidi(*engine.GetOwnerEngine(), programIndex, zoneIndex, BPath::FromFileSystemPath(path),
                                  trackName, keys, numerator, denominator, 0.0f, tempo) > 0.0;
}

void OfferForDrop(const std::filesystem::path& file)
{
    // Listed before the drag starts, so the file is on the list however the drag ends.
    BPath::FromFileSystemPath(file).RememberInAutoList(0);
    OV::UIA::FileListClipBoardFormat files;
    files.files = {OV::GP::FilePath(file.string())};
    OV::UIA::DragDropSupport::startDrag(files, OV::UIA::Event::kDropCopy, nullptr, nullptr);
}

} // namespace midi_drag_file

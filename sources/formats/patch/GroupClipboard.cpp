/*
 * Copies groups and zones as byte images and pastes them back into a program. Copying gathers
 * images from the selection, packs groups into one block and puts it on the clipboard; pasting
 * unpacks the block and feeds each image to the image reader. Every structural change ends with a
 * rebuilt key-zone table and then FinishStructureEdit, and the pastes do this under the slot's
 * edit lock. Scripts and the undo step follow after the lock's scope has closed.
 */
#include "formats/patch/GroupClipboard.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/BlockClipBoardFormat.h"
#include "formats/patch/PatchImage.h"
#include "uia/SystemClipboard.h"

#include <cstddef>
#include <utility>

namespace group_clipboard {

constexpr size_t kHeadBytes = 16;
constexpr size_t kCountBytes = 4;
constexpr size_t kPaddingBytes = 3;

// Lowest byte first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0. Int32At reads
// the same order back.
void AppendInt32(std::vector<uint8_t>& block, uint32_t value)
{
    for (int32_t b = 0; b < 4; ++b)
        block.push_back(uint8_t(value >> (8 * b)));
}

// Does not check the range: the caller makes sure that four bytes exist from `at` on.
uint32_t Int32At(const std::vector<uint8_t>& block, size_t at)
{
    uint32_t value = 0;
    for (int32_t b = 0; b < 4; ++b)
        value |= uint32_t(block[at + size_t(b)]) << (8 * b);
    return value;
}

bool CopyBlock(const char* format, std::vector<uint8_t> bytes)
{
    // An empty image means that nothing was selected or written, and it must not replace what the
    // clipboard holds.
    if (bytes.empty())
        return false;
    BlockClipBoardFormat block(format);
    block.bytes = std::move(bytes);
    if (!OV::UIA::copyToClipboard(block))
        return false;
    OV::UIA::flushClipboard();
    return true;
}

// The zone and group lists changed: what every later block reads follows.
void FinishStructureEdit(BEngine& engine, BProgram& program, int32_t programIndex)
{
    FaceOf(engine).RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
    program.PostModulationRouting(FaceOf(engine).GetAudioTaskQueue());
    FaceOf(engine).OnGroupCountChanged(program);
}

// A new group at the end read from `image`, keeping its zones (but user
// zones) with `keepZones`; its index, or -1 with the reader's code (or
// kNothingPasted at the group limit) in `code` and no group left behind.
int32_t AddGroupFromImage(BEngine& engine, BProgram& program, int32_t programIndex, const std::vector<uint8_t>& image,
                          bool keepZones, int32_t& code)
{
    const int32_t g = program.AddGroup();
    if (g < 0) {
        // `code` is written only on failure, so a caller can pass the same variable for many
        // images and still see an earlier error.
        code = kNothingPasted;
        return -1;
    }
    const int32_t read = ReadGroupImage(&engine, programIndex, g, image.data(), image.size());
    if (read != kImageOk) {
        code = read;
        program.DeleteGroup(g);
        return -1;
    }
    // Runs from the last zone down, because a deletion moves the later zones: removing zone 5
    // leaves 0 to 4 where they were, so none is skipped.
    for (int32_t z = program.GetZoneCount() - 1; z >= 0; --z) {
        const BZone& zone = *program.GetZone(z);
        if (zone.groupIndex == g && (!keepZones || zone.userZone != 0))
            program.DeleteZone(z, false);
    }
    BGroup& group = *program.GetGroup(g);
    // The image may come from another program, so the new group's output routing is reset and its
    // modulation rebuilt once the final zones are known.
    group.ResetOutputRouting();
    group.RebuildModulation(true, false, false, true);
    return g;
}

} // namespace group_clipboard

std::vector<uint8_t> EncodeGroupImages(const GroupImages& images)
{
    using namespace group_clipboard;
    std::vector<uint8_t> block;
    AppendInt32(block, uint32_t(images.size()));
    // Grows the 4 count bytes to the full head with zeros. One image of 5 bytes then gives a block
    // of 16 + 4 + 5 + 3 = 28 bytes.
    block.resize(kHeadBytes, 0);
    for (const std::vector<uint8_t>& image : images) {
        AppendInt32(block, uint32_t(image.size()));
        block.insert(block.end(), image.begin(), image.end());
        block.insert(block.end(), kPaddingBytes, 0);
    }
    return block;
}

bool DecodeGroupImages(const std::vector<uint8_t>& block, GroupImages& images)
{
    using namespace group_clipboard;
    // Cleared first and filled only at the very end, so a refused block leaves the caller with an
    // empty list and never with half of one.
    images.clear();
    if (block.size() < kHeadBytes)
        return false;
    // The size check above keeps the subtraction below from wrapping. In a block of 30 bytes, 14
    // follow the head, which is room for 14 / 7 = 2 records at most, so a count of 3 is refused
    // before any reading.
    const uint32_t count = Int32At(block, 0);
    // Each record takes at least its count and padding: a count beyond that is damage.
    if (count > (block.size() - kHeadBytes) / (kCountBytes + kPaddingBytes))
        return false;
    GroupImages read;
    size_t at = kHeadBytes;
    for (uint32_t r = 0; r < count; ++r) {
        if (block.size() - at < kCountBytes)
            return false;
        const size_t bytes = Int32At(block, at);
        at += kCountBytes;
        // The order of the two tests matters: sizes are unsigned, and only when the image fits can
        // the second subtraction not wrap. After this, `at` never passes the end of the block.
        if (bytes > block.size() - at || block.size() - at - bytes < kPaddingBytes)
            return false;
        read.emplace_back(block.begin() + std::ptrdiff_t(at), block.begin() + std::ptrdiff_t(at + bytes));
        at += bytes + kPaddingBytes;
    }
    // Bytes after the last counted record are ignored.
    images = std::move(read);
    return true;
}

GroupImages CopiedGroupImages(BEngine& engine, int32_t programIndex)
{
    GroupImages images;
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    if (program == nullptr)
        return images;
    for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
        // The current group is taken even when it is not selected, so a copy without any selection
        // still yields that group.
        if (program->GetGroup(g)->selectedForEdit == 0 && g != program->activeGroupIdx)
            continue;
        std::vector<uint8_t> image;
        // A group whose image cannot be written is left out, so the list can be shorter than the
        // selection.
        if (WriteGroupImage(&engine, programIndex, g, image, false) > 0)
            images.push_back(std::move(image));
    }
    return images;
}

std::vector<uint8_t> CopiedZoneImage(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    std::vector<uint8_t> image;
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    if (program == nullptr)
        return image;
    std::vector<int32_t> zones;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone& zone = *program->GetZone(z);
        if (zone.selected != 0 && zone.userZone == 0 && (groupIndex < 0 || zone.groupIndex == groupIndex))
            zones.push_back(z);
    }
    // Without zones the image stays empty, which CopyBlock answers with false.
    if (!zones.empty())
        WriteZoneImage(&engine, programIndex, zones, image, false);
    return image;
}

bool CopyGroupsToClipboard(BEngine& engine, int32_t programIndex)
{
    const GroupImages images = CopiedGroupImages(engine, programIndex);
    return !images.empty() && group_clipboard::CopyBlock(kGroupsClipBoardFormatName, EncodeGroupImages(images));
}

bool CopyZonesToClipboard(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    return group_clipboard::CopyBlock(kZonesClipBoardFormatName, CopiedZoneImage(engine, programIndex, groupIndex));
}

// Goes through a group image held only in memory, so the copy follows the same path as a paste and
// the system clipboard is untouched.
int32_t AddGroupCopy(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::string& name)
{
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    std::vector<uint8_t> image;
    if (program == nullptr || WriteGroupImage(&engine, programIndex, groupIndex, image, false) == 0)
        return -1;
    int32_t code = 0;
    const int32_t g = group_clipboard::AddGroupFromImage(engine, *program, programIndex, image, false, code);
    if (g < 0)
        return -1;
    // Named before FinishStructureEdit, so whatever that call refreshes already finds the new
    // name.
    program->GetGroup(g)->name = name;
    program->RebuildKeyZoneTable();
    group_clipboard::FinishStructureEdit(engine, *program, programIndex);
    return g;
}

int32_t PasteGroupImages(BEngine& engine, int32_t programIndex, const GroupImages& images, bool keepZones)
{
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    if (program == nullptr || images.empty())
        return kNothingPasted;
    // Holds the code of the last failure, since successes do not reset it. If the second of three
    // images fails, two groups are pasted, the undo step counts 2 and the second image's code is
    // returned.
    int32_t result = 0;
    int32_t pasted = 0;
    {
        BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        for (const std::vector<uint8_t>& image : images)
            if (group_clipboard::AddGroupFromImage(engine, *program, programIndex, image, keepZones, result) >= 0)
                ++pasted;
        // With no group added there is nothing to rebuild, and leaving here also skips the scripts
        // and the undo step.
        if (pasted == 0)
            return result;
        program->RebuildKeyZoneTable();
        group_clipboard::FinishStructureEdit(engine, *program, programIndex);
    }
    FaceOf(engine).UpdateScripts(programIndex);
    // A paste that added nothing is no step of the history.
    FaceOf(engine).RecordUndoStep(programIndex, BEngineTypes::kUndoGroupsPasted, pasted, 0);
    return result;
}

int32_t PasteZoneImage(BEngine& engine, int32_t programIndex, int32_t groupIndex, const std::vector<uint8_t>& image)
{
    BProgram* program = FaceOf(engine).GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || image.empty())
        return kNothingPasted;
    int32_t result = 0;
    // Compared after the read to decide on the undo step. The reader's code would not do, as it
    // does not tell whether zones were added.
    const int32_t zonesBefore = program->GetZoneCount();
    {
        BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        result = ReadZoneImage(&engine, programIndex, groupIndex, image.data(), image.size());
        // These steps run whatever the reader returned, so zones added before a failure still
        // reach the key-zone table and the modulation.
        FaceOf(engine).ZoneOperations().FixBeatMachineGrids(programIndex, groupIndex);
        program->RebuildKeyZoneTable();
        group->RebuildModulation(true, false, false, true);
        group_clipboard::FinishStructureEdit(engine, *program, programIndex);
    }
    FaceOf(engine).UpdateScripts(programIndex);
    // An image that added no zone leaves nothing to undo.
    if (program->GetZoneCount() != zonesBefore)
        FaceOf(engine).RecordUndoStep(programIndex, BEngineTypes::kUndoZonesPasted, groupIndex, 0);
    return result;
}

int32_t PasteGroups(BEngine& engine, int32_t programIndex, bool keepZones)
{
    BlockClipBoardFormat block(kGroupsClipBoardFormatName);
    GroupImages images;
    // The tests run in order and stop at the first that fails, so the block is decoded only after
    // the clipboard has delivered it.
    if (!OV::UIA::pasteFromClipboard(block) || !DecodeGroupImages(block.bytes, images) || images.empty())
        return kNothingPasted;
    return PasteGroupImages(engine, programIndex, images, keepZones);
}

int32_t PasteZones(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    BlockClipBoardFormat block(kZonesClipBoardFormatName);
    if (!OV::UIA::pasteFromClipboard(block) || block.bytes.empty())
        return kNothingPasted;
    return PasteZoneImage(engine, programIndex, groupIndex, block.bytes);
}

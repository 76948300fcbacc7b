/*
 * Opens a sound container as a patch reader, checks a container that is already in memory, and
 * completes the header of one that was just written. The constructors meet in OpenRepository,
 * which works through source_ and hands the header bytes and the preset-chunk bytes to Open of the
 * base reader. The two path variants first read the file into the object's own repository, and a
 * failed read shows in status_.
 */
#include "formats/serialization/ContainerPatchData.h"

#include "formats/files/BPath.h"

#include <algorithm>

namespace SER {

Ts43ContainerPatchData::Ts43ContainerPatchData(BEngine* engine, const BPath& path, OV::SOUND::SoundInfo* soundInfo)
    : engine_(engine)
{
    OpenContainer(OV::GP::FilePath(path.ToString()), soundInfo);
}

Ts43ContainerPatchData::Ts43ContainerPatchData(BEngine* engine, const OV::GP::FilePath& path,
                                               OV::SOUND::SoundInfo* soundInfo)
    : engine_(engine)
{
    OpenContainer(path, soundInfo);
}

// Here source_ points to the caller's repository, so the own repository_ stays unread and
// GetRepository does not return the container being read.
Ts43ContainerPatchData::Ts43ContainerPatchData(BEngine* engine, const BOVSRepository& repository,
                                               OV::SOUND::SoundInfo* soundInfo)
    : engine_(engine), source_(&repository)
{
    OpenRepository(soundInfo);
}

void Ts43ContainerPatchData::OpenContainer(const OV::GP::FilePath& path, OV::SOUND::SoundInfo* soundInfo)
{
    // On a failed read the early return leaves soundInfo and the identifier untouched; on success
    // Open takes over from here.
    status_ = kPatchNotOpened;
    if (!repository_.Read(path)) {
        status_ = kPatchUnreadable;
        return;
    }
    OpenRepository(soundInfo);
}

void Ts43ContainerPatchData::OpenRepository(OV::SOUND::SoundInfo* soundInfo)
{
    // Without a sound-information item the caller's structure keeps its former contents.
    if (soundInfo != nullptr)
        if (OV::SOUND::SoundInfoItem* item = source_->GetSoundInfoItem()) *soundInfo = item->info;
    hasIdentifier_ = source_->GetIdentifier(identifier_);
    const BOVSoundHeader* headerItem = source_->GetHeaderItem();
    const OV::SOUND::PresetChunk* chunk = source_->getPresetChunkData();
    // A missing item is passed as a null pointer with size 0, which leaves the verdict on an
    // incomplete container to Open.
    Open(headerItem != nullptr ? headerItem->header.data() : nullptr, headerItem != nullptr ? BOVSoundHeader::kSize : 0,
         chunk != nullptr ? chunk->data() : nullptr, chunk != nullptr ? size_t(chunk->length()) : 0);
}

const OV::SOUND::ControllerAssignmentList* Ts43ContainerPatchData::GetControllerAssignments() const
{
    return source_->GetControllerPages();
}

OV::SOUND::Status ValidatePatchRepository(const BOVSRepository& repository, BinPatchHeader* header)
{
    const BOVSoundHeader* headerItem = repository.GetHeaderItem();
    const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    // This has to come before the header check, which dereferences both pointers.
    if (repository.GetPatchItem() == nullptr || headerItem == nullptr || chunk == nullptr)
        return OV::SOUND::kStatusNoItem;
    Ts43BinPatchData check;
    if (check.CheckHeader(headerItem->header.data(), BOVSoundHeader::kSize, chunk->data(),
                          size_t(chunk->length())) != kPatchReadable)
        return OV::SOUND::kStatusMalformed;
    if (header != nullptr)
        *header = check.GetHeader();
    return OV::SOUND::kStatusOk;
}

bool CompleteContainerHeader(BEngine*, BOVSRepository& repository, BinPatchHeader& header,
                             const OV::SOUND::SoundInfo* soundInfo)
{
    const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    const uint8_t* data = chunk != nullptr ? chunk->data() : nullptr;
    // An empty chunk still has a CRC-32; only a missing item leaves the field.
    static const uint8_t kNothing = 0;
    if (chunk != nullptr && data == nullptr) data = &kNothing;
    // The overload completes the caller's header in place, so that header may already be changed
    // when a missing header item makes this function return false. The copy into the item comes
    // afterwards because it needs the finished bytes.
    if (!CompleteContainerHeader(header, data, chunk != nullptr ? size_t(chunk->length()) : 0)) return false;
    BOVSoundHeader* headerItem = repository.GetHeaderItem();
    if (headerItem == nullptr) return false;
    std::copy(header.Data(), header.Data() + BinPatchHeader::kSize, headerItem->header.begin());
    if (soundInfo != nullptr)
        if (OV::SOUND::SoundInfoItem* item = repository.GetSoundInfoItem()) item->info = *soundInfo;
    return true;
}

} // namespace SER

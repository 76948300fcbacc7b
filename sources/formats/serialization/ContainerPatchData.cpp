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

void Ts43ContainerPatchData::OpenContainer(const OV::GP::FilePath& path, OV::SOUND::SoundInfo* soundInfo)
{
    status_ = kPatchNotOpened;
    if (!repository_.Read(path)) {
        status_ = kPatchUnreadable;
        return;
    }
    if (soundInfo != nullptr)
        if (OV::SOUND::SoundInfoItem* item = repository_.GetSoundInfoItem()) *soundInfo = item->info;
    hasIdentifier_ = repository_.GetIdentifier(identifier_);
    const BOVSoundHeader* headerItem = repository_.GetHeaderItem();
    const OV::SOUND::PresetChunk* chunk = repository_.getPresetChunkData();
    Open(headerItem != nullptr ? headerItem->header.data() : nullptr, headerItem != nullptr ? BOVSoundHeader::kSize : 0,
         chunk != nullptr ? chunk->data() : nullptr, chunk != nullptr ? size_t(chunk->length()) : 0);
}

const OV::SOUND::ControllerAssignmentList* Ts43ContainerPatchData::GetControllerAssignments() const
{
    return repository_.GetControllerPages();
}

bool CompleteContainerHeader(BEngine*, BOVSRepository& repository, BinPatchHeader& header,
                             const OV::SOUND::SoundInfo* soundInfo)
{
    const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    const uint8_t* data = chunk != nullptr ? chunk->data() : nullptr;
    // An empty chunk still has a CRC-32; only a missing item leaves the field.
    static const uint8_t kNothing = 0;
    if (chunk != nullptr && data == nullptr) data = &kNothing;
    if (!CompleteContainerHeader(header, data, chunk != nullptr ? size_t(chunk->length()) : 0)) return false;
    BOVSoundHeader* headerItem = repository.GetHeaderItem();
    if (headerItem == nullptr) return false;
    std::copy(header.Data(), header.Data() + BinPatchHeader::kSize, headerItem->header.begin());
    if (soundInfo != nullptr)
        if (OV::SOUND::SoundInfoItem* item = repository.GetSoundInfoItem()) item->info = *soundInfo;
    return true;
}

} // namespace SER

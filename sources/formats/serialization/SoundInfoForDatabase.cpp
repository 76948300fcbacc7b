#include "formats/serialization/SoundInfoForDatabase.h"

#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/SoundInfoFill.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/MemoryStream.h"
#include "gp/TextConversion.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sound_info_for_database {

// The header item's bytes in the byte order the header accessors read.
int32_t CodedLibraryIdOf(const BOVSoundHeader& item)
{
    BinPatchHeader header;
    std::memcpy(header.Data(), item.header.data(), BinPatchHeader::kSize);
    if (BinPatchHeader::NeedsByteSwap(header.Data()) != 0)
        SwapPatchHeaderForm3(header.Data());
    return GetHeaderLibraryId(header);
}

std::string InnerPatchName(const BPath& container)
{
    return "patch." + container.GetExtension(false);
}

OV::GP::FilePath InnerPatchPath(const BPath& container)
{
    return OV::GP::FilePath(container.ToString() + "<" + InnerPatchName(container));
}

bool WriteBytesReplacing(const BPath& target, OV::GP::MemoryStream& bytes)
{
    BStagedFile staged(target, true);
    if (!staged.Open())
        return false;
    const auto length = static_cast<uint64_t>(bytes.memory().tell());
    if (staged.File().Write(bytes.memory().data(), length) != length)
        return false; // the staged file goes with its destructor
    return staged.Commit();
}

// Appends `element` as the newest entry of its name; false, with the file as
// it was, when the container does not hold that name or the append fails.
bool AppendSupersedingElement(const std::filesystem::path& container, OV::GP::FileContainerContentSource element)
{
    OV::GP::FileContainerStorage storage;
    if (!storage.open(OV::GP::utf8ToWide(container.string()), std::string(), OV::GP::kModeUpdate, 0,
                      OV::GP::FileContainerStorage::kUnlimited))
        return false;
    if (!storage.openContent(element.name)) {
        storage.closeAll();
        return false;
    }
    // The newest entry of a name wins by its index: one past the newest table
    // of contents, and past the element it replaces.
    const OV::GP::FileContainerContentInfo* current = storage.openedContent();
    auto index = static_cast<uint32_t>(storage.tocs().size());
    if (current != nullptr && current->revision >= index)
        index = current->revision + 1;
    element.revision = index;
    const bool appended = !storage.appendContentList({element}, false, true).empty();
    storage.closeAll();
    return appended;
}

} // namespace sound_info_for_database

bool ReadSoundInfoFromFile(const OV::GP::FilePath& filePath, SoundInfoRecord& record)
{
    BOVSRepository repository;
    // Only the application's subtree is read at once; the header and the
    // sound information are read on their own below, the objects never.
    if (!repository.Read(filePath, 2, OV::SOUND::kTypeAppSpecific, OV::SOUND::kDomain))
        return false;
    BOVSoundHeader* header = repository.GetHeaderItem();
    OV::SOUND::SoundInfoItem* info = repository.GetSoundInfoItem();
    if (header == nullptr || info == nullptr)
        return false;
    if ((!header->isLoaded() && !repository.ReadItemData(header)) ||
        (!info->isLoaded() && !repository.ReadItemData(info)))
        return false;
    SoundInfoRecord filled = record;
    if (!SER::FillDatabaseRecord(sound_info_for_database::CodedLibraryIdOf(*header), info->info, filled))
        return false;
    record = std::move(filled);
    return true;
}

bool RewriteSoundInfo(const OV::GP::FilePath& sourcePath, const OV::GP::FilePath& targetPath,
                      const SoundInfoRecord& attributes)
{
    if (!targetPath.subPath().empty())
        return false; // an element is replaced by appending, never in place
    BOVSRepository repository;
    if (!repository.Read(sourcePath))
        return false;
    const BOVSoundHeader* header = repository.GetHeaderItem();
    OV::SOUND::SoundInfoItem* info = repository.GetSoundInfoItem();
    if (header == nullptr || info == nullptr)
        return false;
    SER::FillSoundInfo(sound_info_for_database::CodedLibraryIdOf(*header), attributes, info->info);
    OV::GP::MemoryStream bytes;
    if (!bytes.open(OV::GP::kModeUpdate, 64 * 1024, 1.0f) || !repository.Write(bytes))
        return false;
    return sound_info_for_database::WriteBytesReplacing(
        BPath::FromFileSystemPath(std::filesystem::path(targetPath.fullPath())), bytes);
}

bool ReadSoundInfoForDatabase(const BPath& filePath, SoundInfoRecord& record)
{
    if (IsFileContainer(filePath))
        return ReadSoundInfoFromFile(sound_info_for_database::InnerPatchPath(filePath), record);
    return ReadSoundInfoFromFile(OV::GP::FilePath(filePath.ToString()), record);
}

bool WriteSoundInfoForDatabase(const BPath& filePath, const SoundInfoRecord& attributes)
{
    const OV::GP::FilePath plain(filePath.ToString());
    if (!IsFileContainer(filePath))
        return RewriteSoundInfo(plain, plain, attributes);

    std::filesystem::path container;
    if (!filePath.ToFileSystemPath(container))
        return false;
    // The rewritten element is staged beside the container under a name no
    // user file has, and listed so that a crash leaves nothing behind.
    const BPath staged = BStagedFile::TemporaryPathOf(filePath);
    std::filesystem::path temporary;
    if (!staged.ToFileSystemPath(temporary))
        return false;
    BStagedFile::List(temporary);
    bool written = RewriteSoundInfo(sound_info_for_database::InnerPatchPath(filePath),
                                    OV::GP::FilePath(temporary.string()), attributes);
    if (written) {
        std::error_code ec;
        OV::GP::FileContainerContentSource element;
        element.name = sound_info_for_database::InnerPatchName(filePath);
        element.size = std::filesystem::file_size(temporary, ec);
        element.sourcePath = OV::GP::utf8ToWide(temporary.string());
        element.fromFile = true;
        written = !ec && sound_info_for_database::AppendSupersedingElement(container, element);
    }
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    BStagedFile::Unlist(temporary);
    return written;
}

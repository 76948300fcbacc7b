/*
 * Puts picture files into a picture manager and keeps, in one list of records, which path got
 * which id. A load by name tries folders and extensions in turn; each try builds a path, gets an
 * id for it from loadPicture and then applies the properties text beside the file, unless the
 * record says that was done. A new entry starts with one use counted for the registry itself, so
 * releaseUnused cannot end it before releaseAllUses has given that use up. Records do not note
 * their manager, so the calls that follow a load need the manager that load was given.
 */
#include "tessaroui/panels/DynamicPictureRegistry.h"

#include <utility>

#include "formats/files/BFile.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/UserFolders.h"
#include "tessaroui/panels/PicturePropertiesText.h"
#include "uia/Picture.h"
#include "vux/resource/PictureManager.h"

#include <algorithm>

namespace {

// Holds for plain files alone; a text of exactly 600 bytes is still read.
constexpr uint64_t kMaxPlainPropertiesText = 600;

// An empty folder stays empty instead of becoming a relative "pictures", and joined then answers
// with an empty path.
BPath pictureFolderBelow(BPath folder)
{
    if (!folder.IsEmpty()) folder.AddElement("pictures", kPathFolder);
    return folder;
}

// "Info/pictures/<file>", as libraries keep their pictures.
BPath libraryPictureItem(const std::string& fileName)
{
    BPath item("Info", true);
    item.Append(BPath("pictures", true));
    item.Append(BPath(fileName.c_str(), false));
    return item;
}

BPath joined(const BPath& folder, const std::string& fileName)
{
    if (folder.IsEmpty()) return BPath();
    BPath path = folder;
    return path.Append(BPath(fileName.c_str(), false)) ? path : BPath();
}

// Null both when the id has no entry and when its entry holds no picture. The picture stays the
// manager's.
OV::UIA::Picture* entryPicture(OV::VUX::PictureManager& manager, int32_t id)
{
    auto* entry = manager.findEntry(static_cast<uint32_t>(id));
    return entry != nullptr ? entry->resource() : nullptr;
}

} // namespace

namespace {
// The static inside the function is built at the first call, so it is ready however early a caller
// comes. The reference lets install replace the pointer.
std::unique_ptr<DynamicPictureRegistry>& installedPictureRegistry()
{
    static std::unique_ptr<DynamicPictureRegistry> registry;
    return registry;
}
} // namespace

DynamicPictureRegistry* DynamicPictureRegistry::installed() { return installedPictureRegistry().get(); }

void DynamicPictureRegistry::install(std::unique_ptr<DynamicPictureRegistry> registry)
{
    // The assignment destroys the registry installed before, so a pointer got from installed()
    // must not be kept across it. A null argument leaves none installed.
    installedPictureRegistry() = std::move(registry);
}

DynamicPictureRegistry::DynamicPictureRegistry()
    : userFolder_(pictureFolderBelow(GetDocumentsFolder())), commonFolder_(pictureFolderBelow(GetCommonFilesFolder()))
{
}

int32_t DynamicPictureRegistry::loadPictureByName(OV::VUX::PictureManager& manager, const std::string& name,
                                                  uint32_t libraryId)
{
    for (const char* extension : {".png", ".tga"}) {
        const int32_t id = loadPictureFromFolder(manager, name, extension, true, libraryId);
        if (id != -1) return id;
    }
    // Library 0 matters here: picturePath looks at the library first and would otherwise return to
    // its folder. For "knob" in a library the order is its knob.png, its knob.tga, then the common
    // knob.png and knob.tga; the user's folder is not tried.
    for (const char* extension : {".png", ".tga"}) {
        const int32_t id = loadPictureFromFolder(manager, name, extension, false, 0);
        if (id != -1) return id;
    }
    return -1;
}

BPath DynamicPictureRegistry::picturePath(const std::string& fileName, bool userFolder, uint32_t libraryId) const
{
    // With a library given, userFolder has no say.
    if (libraryId == 0) return joined(userFolder ? userFolder_ : commonFolder_, fileName);
    const BLibraryInfo* library = BLibraryInfo::Find(libraryId, 0);
    if (library == nullptr) return BPath();
    BPath path;
    BPath infoFile;
    if (library->GetInfoFilePath(infoFile) && path.MakeMonolithPath(infoFile, libraryPictureItem(fileName)) &&
        path.Exists())
        return path;
    // A library installed without its info container keeps the pictures as files.
    BPath plain = library->GetContentFolder();
    // Returned without a test that the file is there, unlike the container path above, where a
    // missing picture leads on to this folder. loadPicture makes that test itself.
    if (plain.IsEmpty() || !plain.Append(libraryPictureItem(fileName))) return BPath();
    return plain;
}

int32_t DynamicPictureRegistry::loadPictureFromFolder(OV::VUX::PictureManager& manager, const std::string& name,
                                                      const std::string& extension, bool userFolder,
                                                      uint32_t libraryId)
{
    const int32_t id = loadPicture(picturePath(name + extension, userFolder, libraryId), manager, false);
    if (id == -1) return -1;
    // A known file comes back with its old id, so this is where repeated loads end. After
    // markAllForReload the flag is false again and the text is read anew.
    if (arePropertiesApplied(id)) return id;

    const BPath propertiesPath = picturePath(name + ".txt", userFolder, libraryId);
    OV::UIA::PictureProperties properties;
    // A default text written below is neither applied nor marked in this call; the next load of
    // the picture finds the file and reads it.
    if (readProperties(propertiesPath, properties)) {
        applyProperties(manager, id, properties);
        markApplied(id);
    } else if (userFolder && libraryId == 0 && !propertiesPath.Exists()) {
        // Only a missing text is made: one the user wrote and got wrong stays theirs to mend.
        writeDefaultProperties(propertiesPath, properties);
    }
    return id;
}

int32_t DynamicPictureRegistry::loadPicture(const BPath& path, OV::VUX::PictureManager& manager, bool stretch)
{
    std::lock_guard lock(mutex_);
    // Takes the mutex a second time on this thread, which is why it is recursive. It has to run
    // before the search, since it erases records and would invalidate the iterator found there.
    releaseUnused(manager);
    if (!path.Exists()) return -1;

    // Only the path is compared, so a known file keeps the picture it has, whatever stretch asks
    // for now, until a reload is due.
    const auto known = std::find_if(records_.begin(), records_.end(),
                                    [&](const DynamicPictureRecord& record) { return record.path.IsEqual(path, false); });
    if (known != records_.end()) {
        if (known->reloadNeeded) {
            known->reloadNeeded = false;
            // Reads into the picture object the entry already holds, so the id stays the same
            // through a reload.
            if (!path.ReadPicture(entryPicture(manager, known->pictureId), stretch)) {
                manager.eraseEntry(static_cast<uint32_t>(known->pictureId));
                return -1;
            }
            // Takes the registry's use back if releaseAllUses gave it up; a known file that needs
            // no reload does not get it back.
            markUsed(*known, manager);
        }
        return known->pictureId;
    }

    const int32_t id = nextId_;
    if (manager.findEntry(static_cast<uint32_t>(id)) != nullptr) {
        manager.eraseEntry(static_cast<uint32_t>(id));
        return -1;
    }
    auto& entry = manager.entryFor(static_cast<uint32_t>(id));
    entry.setResource(std::make_unique<OV::UIA::Picture>());
    // The entry had to exist first because the file is read into its picture. On failure it is
    // taken out again, and nextId_ has not moved, so the next new file tries the same id.
    if (!path.ReadPicture(entry.resource(), stretch)) {
        manager.eraseEntry(static_cast<uint32_t>(id));
        return -1;
    }
    // The last value is the counted flag and belongs with the increment below: releaseAllUses
    // later gives back exactly this one use.
    records_.push_back({path, id, false, false, true});
    ++entry.refCount;

    highestId_ = std::max(highestId_, id);
    // Finds the lowest free id. With 50000 and 50002 taken it stops at 50001; with 50000 to 50002
    // all taken it ends at 50003, one above highestId_.
    nextId_ = kFirstId;
    while (nextId_ <= highestId_ && manager.findEntry(static_cast<uint32_t>(nextId_)) != nullptr) ++nextId_;
    return id;
}

bool DynamicPictureRegistry::readProperties(const BPath& path, OV::UIA::PictureProperties& properties)
{
    BFile file;
    uint64_t size = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK) return false;
    if (path.GetType() == BPath::kTypePlain && size > kMaxPlainPropertiesText) return false;
    // A monolith's stored size is not trusted for the allocation: the text
    // grows only by what the file really holds.
    std::string text;
    char chunk[4096];
    // A file that claims 10000 bytes but holds 5000 gives 4096, then 904 of the 4096 wanted, and
    // the short read ends the loop.
    while (text.size() < size) {
        const uint64_t wanted = std::min<uint64_t>(sizeof(chunk), size - text.size());
        const uint64_t got = file.Read(chunk, wanted);
        text.append(chunk, static_cast<size_t>(got));
        if (got < wanted) break;
    }
    // Read as the zero-terminated text it was meant to be.
    text.resize(std::min(text.size(), text.find('\0')));
    return ParsePicturePropertiesText(text, properties);
}

bool DynamicPictureRegistry::writeDefaultProperties(const BPath& path, OV::UIA::PictureProperties& properties)
{
    BFile file;
    if (file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return false;
    if (file.Write(kDefaultPicturePropertiesText.data(), kDefaultPicturePropertiesText.size()) == 0) return false;
    // These values restate the default text by hand and are not parsed from it, so a change to
    // kDefaultPicturePropertiesText has to be repeated here.
    properties.setHasAlpha(false);
    properties.setFrameCount(0);
    properties.setFrameLayout(1);
    properties.setVerticalSlicing(false);
    properties.setHorizontalSlicing(false);
    properties.setTopMargin(0);
    properties.setBottomMargin(0);
    properties.setLeftMargin(0);
    properties.setRightMargin(0);
    return true;
}

void DynamicPictureRegistry::applyProperties(OV::VUX::PictureManager& manager, int32_t id,
                                             const OV::UIA::PictureProperties& properties)
{
    OV::UIA::Picture* picture = entryPicture(manager, id);
    if (picture == nullptr) return;
    picture->setTopMargin(properties.topMargin());
    picture->setBottomMargin(properties.bottomMargin());
    picture->setLeftMargin(properties.leftMargin());
    picture->setRightMargin(properties.rightMargin());
    // One value carries both slicings, a bit for each: with only kSliceLeftRight set, horizontal
    // slicing goes on and vertical slicing off.
    picture->setHorizontalSlicing((properties.sliceFlags() & OV::UIA::PictureProperties::kSliceLeftRight) != 0);
    picture->setVerticalSlicing((properties.sliceFlags() & OV::UIA::PictureProperties::kSliceTopBottom) != 0);
    picture->setHasAlpha(properties.hasAlpha());
    picture->setFrameCount(static_cast<int32_t>(properties.frameCount()));
    picture->setHorizontalFrames(properties.frameLayout() == 2);
    markApplied(id);
}

void DynamicPictureRegistry::markApplied(int32_t id)
{
    for (DynamicPictureRecord& record : records_)
        if (record.pictureId == id) record.propertiesApplied = true;
}

bool DynamicPictureRegistry::arePropertiesApplied(int32_t id) const
{
    for (const DynamicPictureRecord& record : records_)
        if (record.pictureId == id) return record.propertiesApplied;
    return false;
}

void DynamicPictureRegistry::setPictureAlpha(OV::VUX::PictureManager& manager, int32_t id, bool hasAlpha)
{
    if (OV::UIA::Picture* picture = entryPicture(manager, id)) picture->setHasAlpha(hasAlpha);
}

void DynamicPictureRegistry::markAllForReload()
{
    // Reads nothing itself. Both flags are needed: one has the picture read again, the other its
    // properties text.
    for (DynamicPictureRecord& record : records_) {
        record.propertiesApplied = false;
        record.reloadNeeded = true;
    }
}

void DynamicPictureRegistry::releaseUnused(OV::VUX::PictureManager& manager)
{
    std::lock_guard lock(mutex_);
    // highestId_ never goes down, so the walk also covers ids freed earlier; they have no entry
    // and are skipped.
    for (int32_t id = kFirstId; id <= highestId_; ++id) {
        const auto* entry = manager.findEntry(static_cast<uint32_t>(id));
        if (entry == nullptr || entry->refCount != 0) continue;
        const auto record = std::find_if(records_.begin(), records_.end(),
                                         [id](const DynamicPictureRecord& r) { return r.pictureId == id; });
        // Record and entry go together; a record left behind would let loadPicture return an id
        // without a picture.
        if (record != records_.end()) records_.erase(record);
        manager.eraseEntry(static_cast<uint32_t>(id));
    }
}

void DynamicPictureRegistry::releaseAllUses(OV::VUX::PictureManager& manager)
{
    std::lock_guard lock(mutex_);
    for (DynamicPictureRecord& record : records_) {
        // The flag makes a second call harmless, as each use is given back once. The records
        // themselves stay in the list.
        if (!record.counted) continue;
        if (manager.findEntry(static_cast<uint32_t>(record.pictureId)) != nullptr)
            manager.release(static_cast<uint32_t>(record.pictureId));
        record.counted = false;
    }
}

void DynamicPictureRegistry::markUsed(DynamicPictureRecord& record, OV::VUX::PictureManager& manager)
{
    if (record.counted) return;
    record.counted = true;
    if (auto* entry = manager.findEntry(static_cast<uint32_t>(record.pictureId))) ++entry->refCount;
}

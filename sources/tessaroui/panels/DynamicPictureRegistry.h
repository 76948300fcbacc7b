#pragma once
// Pictures that instruments, scripts and libraries bring along, read from files
// at run time and put into a form's picture manager under ids from 50000 up, so
// that controls use them like resource pictures. One id per file however often
// it is loaded; ids go back once no control uses their picture.

#include "formats/files/BPath.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::UIA {
class PictureProperties;
}

namespace OV::VUX {
class PictureManager;
}

struct DynamicPictureRecord {
    BPath path;
    int32_t pictureId = 0;
    bool propertiesApplied = false;
    bool reloadNeeded = false;
    // The registry itself holds one use of the picture's entry.
    bool counted = true;
};

class DynamicPictureRegistry {
public:
    static constexpr int32_t kFirstId = 50000;

    // The pictures folders are the user's documents and the common files
    // folder of the program, each with "pictures".
    DynamicPictureRegistry();
    DynamicPictureRegistry(const DynamicPictureRegistry&) = delete;
    DynamicPictureRegistry& operator=(const DynamicPictureRegistry&) = delete;

    // The process's registry, which the application module installs at its
    // start and removes at its exit (null before and after).
    static DynamicPictureRegistry* installed();
    static void install(std::unique_ptr<DynamicPictureRegistry> registry);

    // The name with ".png", then ".tga", in the library's (or with library 0 the
    // user's) pictures folder, then both in the common one. -1 when none loads.
    int32_t loadPictureByName(OV::VUX::PictureManager& manager, const std::string& name, uint32_t libraryId);
    // Loads the picture and, unless done already, reads and applies its
    // properties text; a user picture without a text gets the default one
    // written beside it.
    int32_t loadPictureFromFolder(OV::VUX::PictureManager& manager, const std::string& name,
                                  const std::string& extension, bool userFolder, uint32_t libraryId);
    // The id of the file's picture, read now unless it was loaded before and not
    // marked for reload since; -1 when the file is missing, the id is taken, or
    // a reload fails. Under the registry's lock, like the two releases; the
    // picture manager is the caller's to guard.
    int32_t loadPicture(const BPath& path, OV::VUX::PictureManager& manager, bool stretch);

    // False when the text cannot be opened (a plain file over 600 bytes
    // included) or does not read; see ParsePicturePropertiesText.
    static bool readProperties(const BPath& path, OV::UIA::PictureProperties& properties);
    // Writes the default text and resets the properties to it; false, the
    // properties unchanged, when nothing could be written.
    static bool writeDefaultProperties(const BPath& path, OV::UIA::PictureProperties& properties);

    // UI thread, like the three below.
    void applyProperties(OV::VUX::PictureManager& manager, int32_t id, const OV::UIA::PictureProperties& properties);
    bool arePropertiesApplied(int32_t id) const;
    static void setPictureAlpha(OV::VUX::PictureManager& manager, int32_t id, bool hasAlpha);
    // After a script is applied every file is read again on its next load.
    void markAllForReload();

    // Ends the entries and records of pictures nobody uses.
    void releaseUnused(OV::VUX::PictureManager& manager);
    // Gives up the registry's own uses, so that pictures live only as long as
    // controls hold them.
    void releaseAllUses(OV::VUX::PictureManager& manager);

    const BPath& userPicturesFolder() const { return userFolder_; }
    const BPath& commonPicturesFolder() const { return commonFolder_; }
    int32_t nextId() const { return nextId_; }
    int32_t highestId() const { return highestId_; }
    const std::vector<DynamicPictureRecord>& records() const { return records_; }

private:
    void markUsed(DynamicPictureRecord& record, OV::VUX::PictureManager& manager);
    // Where a file of the pictures folders lies; empty when it cannot be said.
    BPath picturePath(const std::string& fileName, bool userFolder, uint32_t libraryId) const;
    void markApplied(int32_t id);

    std::recursive_mutex mutex_;
    std::vector<DynamicPictureRecord> records_;
    int32_t nextId_ = kFirstId;
    int32_t highestId_ = kFirstId;
    BPath userFolder_;
    BPath commonFolder_;
};

#pragma once
// The pictures an instrument script names for its controls and fonts, read
// from the "pictures" folder of the instrument's resources with the property
// text beside each, and remembered by name while that folder is unchanged.
// Names are file names without their ending: looked up exactly, then in any
// letter case in the same folder, never outside it. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

namespace OV::VUX {
class PictureManager;
}

class DynamicPictureRegistry;

class ScriptPictureLookup {
public:
    // Keeps what was found while the folder is the same and its pictures
    // folder was not written since; forgets it otherwise. True when the same
    // folder was written since: its pictures may have changed.
    bool Follow(const std::filesystem::path& resourcesFolder);
    void Forget();
    // Whether the instrument has a resources folder to look in.
    bool HasFolder() const { return !folder_.empty(); }
    // A name that stays a file name in its folder: no separators, no climbing.
    static bool IsPlainName(const std::string& name);

    // The picture's id in the manager; -1 for an empty name, a name that
    // is not a plain file name, or no such picture. A picture not there, or
    // read without its property text, is told to `report`.
    using Report = std::function<void(const std::string& text)>;
    int32_t Find(OV::VUX::PictureManager& manager, DynamicPictureRegistry& registry, const std::string& name,
                 const Report& report);

    // The file of a picture (".png", then ".tga") or of its property text
    // (".txt") in the folder; empty when there is none.
    static std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& name,
                                          const char* extension);

private:
    std::filesystem::path folder_;
    std::filesystem::file_time_type written_{};
    bool timed_ = false;
    std::unordered_map<std::string, int32_t> found_;
};

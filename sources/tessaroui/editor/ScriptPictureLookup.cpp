/*
 * Turns a picture name into a manager id in three steps: the remembered id, else a file in the
 * pictures folder, else -1. Follow has to name the folder first, since Find looks only in folder_
 * and finds no file while that is empty. What found_ holds belongs to that folder and write time,
 * so Follow drops it when either changes.
 */
#include "tessaroui/editor/ScriptPictureLookup.h"

#include "formats/files/BPath.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "uia/PictureProperties.h"
#include "vux/resource/PictureManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace {

std::string Lowered(std::string text)
{
    // Going through unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsFile(const std::filesystem::path& path)
{
    // The overload with an error code answers false for an unreadable path instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool ScriptPictureLookup::IsPlainName(const std::string& name)
{
    // A NUL is refused too, because system calls would end the path there. Dots inside a name are
    // fine, as in "knob.big".
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool ScriptPictureLookup::Follow(const std::filesystem::path& resourcesFolder)
{
    std::error_code error;
    const std::filesystem::file_time_type written =
        std::filesystem::last_write_time(resourcesFolder / "pictures", error);
    // A missing pictures folder leaves timed false, so what was remembered is dropped and
    // HasFolder turns false.
    const bool timed = !resourcesFolder.empty() && !error;
    const bool same = timed_ && resourcesFolder == folder_;
    if (timed && same && written == written_)
        return false;
    Forget();
    if (timed) {
        folder_ = resourcesFolder;
        written_ = written;
        timed_ = true;
    }
    // A first call or a different folder gives false although the names were forgotten; only a new
    // write time on the same folder gives true.
    return timed && same;
}

void ScriptPictureLookup::Forget()
{
    found_.clear();
    folder_.clear();
    timed_ = false;
}

std::filesystem::path ScriptPictureLookup::FindFile(const std::filesystem::path& folder, const std::string& name,
                                                    const char* extension)
{
    if (!IsPlainName(name) || folder.empty())
        return {};
    const std::string wanted = name + extension;
    // The exact spelling wins where a folder holds both "Knob.png" and "knob.png".
    if (IsFile(folder / wanted))
        return folder / wanted;
    const std::string lowered = Lowered(wanted);
    std::error_code error;
    // An error while opening or stepping ends the search as if nothing matched.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& entry = it->path();
        if (Lowered(entry.filename().string()) == lowered && IsFile(entry))
            return entry;
    }
    return {};
}

int32_t ScriptPictureLookup::Find(OV::VUX::PictureManager& manager, DynamicPictureRegistry& registry,
                                  const std::string& name, const Report& report)
{
    if (name.empty())
        return -1;
    // A remembered -1 never returns from here: it is erased, and the search below runs and reports
    // again.
    if (const auto known = found_.find(name); known != found_.end()) {
        // Only while the manager still holds the picture; a miss is looked for again.
        const auto* entry = known->second >= 0 ? manager.findEntry(static_cast<uint32_t>(known->second)) : nullptr;
        if (entry != nullptr && entry->resource() != nullptr)
            return known->second;
        found_.erase(known);
    }
    // Joining an empty folder with "pictures" would give a relative path into the working
    // directory, so it stays empty.
    const std::filesystem::path pictures = folder_.empty() ? std::filesystem::path() : folder_ / "pictures";
    std::filesystem::path file = FindFile(pictures, name, ".png");
    if (file.empty())
        file = FindFile(pictures, name, ".tga");
    if (file.empty())
        report(fmt::format("Picture \"{}\" could not be found in resource container!", name));
    const int32_t id = file.empty() ? -1 : registry.loadPicture(BPath::FromFileSystemPath(file), manager, false);
    if (id >= 0 && !registry.arePropertiesApplied(id)) {
        // The stem comes from the file found, so "knob" matched as "Knob.png" looks for "Knob.txt"
        // first.
        const std::filesystem::path text = FindFile(pictures, file.stem().string(), ".txt");
        if (text.empty())
            report(fmt::format("Properties file for picture \"{}\" could not be found!", name));
        // Without a text the picture is used as it is: one frame, no slicing.
        OV::UIA::PictureProperties properties;
        if (!text.empty() && DynamicPictureRegistry::readProperties(BPath::FromFileSystemPath(text), properties))
            registry.applyProperties(manager, id, properties);
    }
    found_[name] = id;
    return id;
}

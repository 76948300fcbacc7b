/*
 * Links preset folders with module type codes, so that a file's path tells its code.
 * RegisterEffectPresetFolders turns the fixed table into relative paths, and RegisterPresetFolder
 * puts each below two roots and adds the records to one shared list. GetModuleTypeOfPresetPath
 * searches that list from the front, so it answers -1 before any registration and again after
 * ClearPresetFolders. EffectPresetSubfolder reads the fixed table alone and needs no registration.
 */
#include "tessaroui/panels/PresetFolders.h"

#include "formats/files/BPathElement.h"
#include "formats/files/UserFolders.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct EffectPresetFolder {
    int32_t effectType;
    const char* group;
    const char* name; // null: the filter categories' folders inside the group
};

// Registration order: a lookup answers with the first folder that matches.
constexpr EffectPresetFolder kEffectPresetFolders[] = {
    {9, "Effects", "Lofi"},
    {11, "Effects", "Distortion"},
    {13, "Effects", "Grindle"},
    {14, "Effects", "Rotator"},
    {15, "Effects", "Chimer"},
    {16, "Effects", "Bounder"},
    {17, "Effects", "Mako62"},
    {18, "Effects", "Crateon"},
    {19, "Effects", "Emberline"},
    {20, "Effects", "Lynxa"},
    {21, "Effects", "Gnarlix"},
    {22, "Effects", "Howlo"},
    {23, "Effects", "Cabinet"},
    {32, "Effects", "Zeze DED"},
    {12, "Effects", "Send Levels"},
    {2, "Effects", "Compressor"},
    {4, "Effects", "Inverter"},
    {5, "Effects", "OMT"},
    {3, "Effects", "Limiter"},
    {10, "Effects", "Stereo"},
    {7, "Effects", "Shaper"},
    {6, "Effects", "Surround Panner"},
    {39, "Effects", "Chorus"},
    {31, "Effects", "Cantilo"},
    {38, "Effects", "Flanger"},
    {30, "Effects", "Zephlan"},
    {37, "Effects", "Phaser"},
    {29, "Effects", "Spirale"},
    {46, "Effects", "Gainer"},
    {33, "Effects", "Transparent Limiter"},
    {34, "Effects", "Torquon GT"},
    {44, "Effects", "Delay"},
    {43, "Effects", "EDelay"},
    {40, "Effects", "Reverb"},
    {41, "Effects", "QuorinReverb"},
    {42, "Effects", "Plate Reverb"},
    {45, "Effects", "Convolution"},
    {8, "Filters", nullptr},
    {24, "Effects", "Tape Saturator"},
    {25, "Effects", "Punchwright"},
    {26, "Effects", "Feedback Compressor"},
    {27, "Filters", "Ferrum G-EQ"},
    {28, "Effects", "Ferrum Bus Comp"},
};

// Parallel to kFilterCategoryKeys below: entry n of both belongs to the same category, so the two
// must be reordered together.
const char* const kFilterCategoryFolders[kFilterPresetCategoryCount] = {
    "LowPass", "HighPass", "BandPass", "Peak-Notch", "Multi", "Effect", "EQ"};
// Each keyed by a filter subtype of its category.
constexpr int32_t kFilterCategoryKeys[kFilterPresetCategoryCount] = {0x40806, 0x40807, 0x40804, 0x4080B,
                                                                      0x40813, 0x4080D, 0x40856};

struct PresetFolderRecord {
    BPath folder;
    int32_t moduleTypeCode;
};

std::vector<PresetFolderRecord>& presetFolderList()
{
    static std::vector<PresetFolderRecord> list;
    return list;
}

// Takes the root by value because it is extended in place and then moved into the list. A root
// that is empty or cannot take the relative path adds no record.
void presetFolderAdd(BPath root, const BPath& relative, int32_t code)
{
    if (root.IsEmpty()) return;
    root.AddElement("presets", kPathFolder);
    if (!root.Append(relative)) return;
    presetFolderList().push_back({std::move(root), code});
}

} // namespace

// Type 9 gives Effects/Lofi, type 8 just Filters, and an unlisted type such as 35 an empty path.
BPath EffectPresetSubfolder(int32_t effectType)
{
    const auto row = std::find_if(std::begin(kEffectPresetFolders), std::end(kEffectPresetFolders),
                                  [&](const EffectPresetFolder& f) { return f.effectType == effectType; });
    if (row == std::end(kEffectPresetFolders)) return {};
    BPath folder(row->group, true);
    if (row->name != nullptr) folder.AddElement(row->name, kPathFolder);
    return folder;
}

void RegisterPresetFolder(const BPath& relative, int32_t moduleTypeCode)
{
    presetFolderAdd(GetDocumentsFolder(), relative, moduleTypeCode);
    presetFolderAdd(GetCommonFilesFolder(), relative, moduleTypeCode);
}

void RegisterEffectPresetFolders()
{
    // A filled list is left alone, so a second call does not double the records. Folders
    // registered by other means beforehand would stop it as well, so this call has to come first.
    if (!presetFolderList().empty()) return;
    for (const EffectPresetFolder& row : kEffectPresetFolders) {
        if (row.name != nullptr) {
            // These codes carry no filter type: effect type 9 gives 0x40900.
            RegisterPresetFolder(EffectPresetSubfolder(row.effectType), EffectModuleTypeCode(row.effectType));
            continue;
        }
        // The filter's single row stands for seven folders, each with its own code: a file under
        // Filters/LowPass gets 0x40806, which tells the filter type as well as the effect type.
        for (int32_t c = 0; c < kFilterPresetCategoryCount; ++c) {
            BPath folder(row.group, true);
            folder.AddElement(kFilterCategoryFolders[c], kPathFolder);
            RegisterPresetFolder(folder, kFilterCategoryKeys[c]);
        }
    }
}

const char* FilterPresetCategoryFolder(int32_t category)
{
    return category >= 0 && category < kFilterPresetCategoryCount ? kFilterCategoryFolders[category] : nullptr;
}

int32_t GetModuleTypeOfPresetPath(const BPath& path)
{
    for (const PresetFolderRecord& record : presetFolderList())
        if (path.StartsWith(record.folder, true)) return record.moduleTypeCode;
    return -1;
}

void ClearPresetFolders()
{
    presetFolderList().clear();
}

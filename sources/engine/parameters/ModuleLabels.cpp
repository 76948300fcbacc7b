/*
 * Builds upper-case labels for modulation assignments and rebuilds only those marked dirty. For an
 * internal modulator the block collects its target kinds, the free BuildTargetLabels joins a
 * cached type prefix with each target name, and the block stores the result in its cache. An
 * external modulator has one label, made from a source code and its first target. Code that
 * changes a type, source or target must set the matching dirty flag, or the old text stays.
 */
#include "engine/parameters/ModuleLabels.h"

#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"

#include <algorithm>

namespace module_labels {
namespace {

// ASCII only, so the labels do not depend on the locale.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Dots dropped, upper-cased; spaces kept.
std::string PrefixPart(const char* name)
{
    std::string part;
    if (name == nullptr)
        return part;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p != '.')
            part += Upper(*p);
    return part;
}

// The target name upper-cased with white space as "_"; empty without a name.
std::string TargetPart(ModulationTargetKind target)
{
    std::string part;
    if (const char* name = GetModulationTargetName(target))
        for (const char* p = name; *p != '\0'; ++p)
            part += IsSpace(*p) ? '_' : Upper(*p);
    return part;
}

} // namespace
} // namespace module_labels

std::array<std::string, kModuleLabelCount> BuildTargetLabels(int32_t typeCode, const ModulationTargetKind* targets,
                                                             int32_t targetCount, InternalModLabelCache& cache)
{
    using namespace module_labels;
    // A new prefix does not mark any label dirty, so after a type change the label bits must be
    // set as well; a clean label keeps its former prefix.
    if (cache.prefixDirty) {
        std::string prefix = PrefixPart(GetModuleTypeName(typeCode, true));
        const std::string subtype = PrefixPart(GetModuleSubtypeName(typeCode, true));
        if (!subtype.empty())
            prefix += '_' + subtype;
        cache.prefix = std::move(prefix);
        cache.prefixDirty = false;
    }
    const int32_t count = targets == nullptr ? 0 : std::clamp(targetCount, 0, kModuleLabelCount);
    std::array<std::string, kModuleLabelCount> labels;
    for (int32_t i = 0; i < kModuleLabelCount; ++i) {
        const auto bit = static_cast<uint16_t>(1u << i);
        // Marking positions beyond the count dirty gives a target added later a fresh label. With
        // a count of 3 the bits end as 0xFFF8.
        if (i >= count) {
            labels[i] = cache.labels[i];
            cache.labelDirty = static_cast<uint16_t>(cache.labelDirty | bit);
        } else if ((cache.labelDirty & bit) != 0) {
            const std::string target = TargetPart(targets[i]);
            // A target without a name leaves the bare prefix, with no trailing underscore.
            labels[i] = target.empty() ? cache.prefix : cache.prefix + '_' + target;
            cache.labelDirty = static_cast<uint16_t>(cache.labelDirty & ~bit);
        } else {
            labels[i] = cache.labels[i];
        }
    }
    return labels;
}

const char* GetExternalSourceLabelCode(int32_t source)
{
    switch (source) {
    case 1: return "PB";
    case 2: return "PAT";
    case 3: return "MAT";
    case 4: return "CC";
    case 5: return "TSP";
    case 7: return "KP";
    case 8: return "VEL";
    case 9: return "RVEL";
    case 10: return "RTC";
    case 11: return "CV";
    case 12: return "RVU";
    case 13: return "RVB";
    default: return "";
    }
}

std::optional<std::string> MakeExternalModLabel(int32_t mode, int32_t source, ModulationTargetKind target,
                                                bool& labelDirty)
{
    if (mode == 2) {
        labelDirty = false;
        return std::nullopt;
    }
    // An empty optional means there is no new label to store, not that the label is empty.
    if (!labelDirty)
        return std::nullopt;
    labelDirty = false;
    // Source 8 with target 2 gives "VEL_VOLUME".
    return std::string(GetExternalSourceLabelCode(source)) + '_' + module_labels::TargetPart(target);
}

std::array<std::string, kModuleLabelCount> BParInternalMod::BuildTargetLabels()
{
    ModulationTargetKind targets[kModuleLabelCount];
    const int32_t count = std::clamp(assignmentCount, 0, kModuleLabelCount);
    for (int32_t i = 0; i < count; ++i)
        targets[i] = assignments[i].targetKind;
    // The global qualifier is needed because the member's own name hides the free function. Just
    // the first `count` entries of `targets` are set, and no others are read.
    std::array<std::string, kModuleLabelCount> labels = ::BuildTargetLabels(GetTypeCode(), targets, count, labelCache);
    // The call has cleared the dirty bits, so the next one returns these stored texts; without
    // this line it would return outdated ones.
    labelCache.labels = labels;
    return labels;
}

std::optional<std::string> BParExternalMod::MakeLabel()
{
    return MakeExternalModLabel(sourceClass, sourceKind, assignments[0].targetKind, labelDirty);
}

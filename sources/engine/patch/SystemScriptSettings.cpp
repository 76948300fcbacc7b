/*
 * Gathers from a program and its groups the settings that the system script generator works on.
 * Program-wide values come first, then one entry per group, each with its start criteria converted
 * by ToSystemScriptCriterion. That helper gives names to the positions of the criteria's small
 * arrays, so a change in their layout has to be followed there.
 */
#include "engine/patch/SystemScriptSettings.h"

#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

// The copy loop below runs to kCriteria over a group's startCriteria, so the two counts must stay
// equal.
static_assert(BParStartCriteria::kPerGroup == SystemScriptGroupSettings::kCriteria);

namespace {

SystemScriptCriterion ToSystemScriptCriterion(const BParStartCriteria& criteria)
{
    SystemScriptCriterion out;
    out.kind = criteria.kind;
    out.keyLow = criteria.keys[0];
    out.keyHigh = criteria.keys[1];
    out.controller = criteria.controller[0];
    out.controllerLow = criteria.controller[1];
    out.controllerHigh = criteria.controller[2];
    out.cyclePosition = criteria.roundRobinValue;
    out.zoneIndex = criteria.slice[0];
    out.sliceIndex = criteria.slice[1];
    out.sequenceOnly = criteria.sliceSwitch;
    out.link = criteria.link;
    return out;
}

}  // namespace

SystemScriptSettings ReadSystemScriptSettings(const BProgram& program)
{
    SystemScriptSettings settings;
    settings.cc64Mode = program.cc64Mode;
    settings.defaultKeyKeySwitch = program.defaultKeyKeySwitch;
    // Here and in the other fields compared with 0, any nonzero number counts as on.
    settings.useStdCC_7_10 = program.useStdCC_7_10 != 0;
    settings.cc7MaxVolume = program.cc7MaxVolume;
    settings.useStdCC_120_123 = program.useStdCC_120_123 != 0;
    settings.transpose = program.transpose;

    const int32_t count = program.GetGroupCount();
    settings.groups.reserve(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        // Added before the null test so that entry n stays group n; a missing group leaves its
        // entry at the defaults.
        SystemScriptGroupSettings& out = settings.groups.emplace_back();
        const BGroup* group = program.GetGroup(index);
        if (group == nullptr)
            continue;
        out.releaseTrigger = group->releaseTrigger != 0;
        out.releaseTriggerNoteMonophonic = group->releaseTriggerNoteMonophonic != 0;
        out.internalTriggerBeatMachine = group->sourceMode.TriggersSlicesInternally();
        for (int32_t i = 0; i < SystemScriptGroupSettings::kCriteria; ++i)
            out.criteria[static_cast<size_t>(i)] = ToSystemScriptCriterion(group->startCriteria[i]);
    }
    return settings;
}

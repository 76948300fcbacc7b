#include "engine/units/BRenderThreadArea.h"

#include "engine/patch/BGroup.h"

void BRenderThreadArea::CommitGroupRamps()
{
    // Every voice of a group computed the same end value, so any thread's
    // list may commit it; committing twice changes nothing.
    for (int32_t i = 0; i < volumeGroups.count; ++i) {
        BGroup* group = volumeGroups.groups[i];
        group->volumeAtBlockStart = group->volumeAtBlockEnd;
        group->rampsPrimed = 1;
    }
    for (int32_t i = 0; i < panGroups.count; ++i) {
        BGroup* group = panGroups.groups[i];
        group->panAtBlockStart = group->panAtBlockEnd;
        group->rampsPrimed = 1;
    }
    BeginBlock();
}

// The mapping editor's paste: the zone clipboard into a group of the
// instrument, the pasted zones selected, a clipboard that gives no zones
// reported.

#include "tessaroui/editor/MapEditorModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/GroupClipboard.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/GroupCommands.h"
#include "uia/BMessage.h"

bool MapEditorModule::PasteClipboardZones(int32_t group)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr) return false;
    const int32_t index = GetProgramIndex();
    const int32_t before = p->GetZoneCount();
    // The paste records its own step, and none when it added nothing.
    const int32_t result = PasteZones(*e->GetOwnerEngine(), index, group);
    if (result >= 1 && result <= 6)
        BMessage::ShowMessageBox("", kPastingFailed, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
    BProgram* held = program();
    if (held == nullptr) return false;
    for (int32_t z = before; z < held->GetZoneCount(); ++z)
        if (BZone* zone = held->GetZone(z); zone->userZone == 0) zone->selected = 1;
    return held->GetZoneCount() > before;
}

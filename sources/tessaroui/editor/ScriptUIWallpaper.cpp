// The script panel's background: the instrument's wallpaper over the
// panel's colour. A script whose wallpaper is taller than its panel shows
// a lower part of it with set_skin_offset.

#include "tessaroui/editor/ScriptUIModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "uia/Picture.h"
#include "vux/resource/PictureManager.h"

// Stores the picture id and offset that drawBackground uses. Program index -1, as on the multi's
// panel, gives no wallpaper and offset 0.
void ScriptUIModule::readWallpaper()
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr && programIndex_ >= 0 ? engine->GetProgram(programIndex_) : nullptr;
    DynamicPictureRegistry* registry = DynamicPictureRegistry::installed();
    OV::VUX::PictureManager* manager = getPictureManager();
    // Reset before the early return, so that a slot without a wallpaper doesn't keep the previous
    // picture's id.
    wallpaperId_ = -1;
    // A non-null program implies a non-null engine, so this call needs no engine test.
    skinOffset_ = program != nullptr ? engine->GetScriptSkinOffset(programIndex_, scriptSlot_) : 0;
    if (program == nullptr || registry == nullptr || manager == nullptr || program->wallpaperShown.IsEmpty())
        return;
    wallpaperId_ = registry->loadPicture(program->wallpaperShown, *manager, false);
}

void ScriptUIModule::drawBackground(OV::UIA::Picture& picture, const OV::GP::Rect& full, const OV::GP::Rect& clip)
{
    Module::drawBackground(picture, full, clip);
    const OV::VUX::PictureManager* manager = getPictureManager();
    // The sign test comes before the cast, which would turn -1 into 4294967295.
    const auto* entry = wallpaperId_ >= 0 && manager != nullptr ? manager->findEntry(uint32_t(wallpaperId_)) : nullptr;
    const OV::UIA::Picture* wallpaper = entry != nullptr ? entry->resource() : nullptr;
    if (wallpaper == nullptr)
        return;
    OV::UIA::PictureStateGuard guard(picture, clip);
    // With full.top 0 and an offset of 40, the picture starts at -40, so its row 40 lands on the
    // panel's top edge.
    OV::UIA::Picture::copyPicture(picture, full.left, full.top - skinOffset_, *wallpaper, 0);
}

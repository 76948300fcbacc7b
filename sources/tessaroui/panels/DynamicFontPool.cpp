#include "tessaroui/panels/DynamicFontPool.h"

#include "tessaroui/panels/VUXFontManagerAdaptor.h"

namespace {
constinit VUXFontManagerAdaptor dynamicFontPoolAdaptor;
} // namespace

DynamicFontPool* DynamicFontPool::instance(OV::VUX::FontManager* fonts, OV::VUX::PictureManager* pictures)
{
    static DynamicFontPool pool(dynamicFontPoolAdaptor);
    if (fonts == nullptr || pictures == nullptr) return nullptr;
    dynamicFontPoolAdaptor.setManagers(fonts, pictures);
    return &pool;
}

uint32_t DynamicFontPool::acquireFont(int32_t pictureId)
{
    if (const auto found = byKey_.find(pictureId); found != byKey_.end()) {
        found->second->addUse();
        return found->second->getFontId();
    }
    const auto fontId = static_cast<uint32_t>(nextFontId_++);
    std::unique_ptr<IFontRef> ref = native_.createFont(fontId, pictureId);
    // A reference without a font is not kept: the next call for the picture
    // tries again under a new id instead of answering with no font for good.
    if (ref != nullptr && ref->getFontId() != 0 && !byFontId_.contains(ref->getFontId())) {
        ref->setKey(pictureId);
        ref->addUse();
        byKey_.emplace(pictureId, ref.get());
        byFontId_.emplace(ref->getFontId(), std::move(ref));
    }
    return fontId;
}

void DynamicFontPool::releaseFont(uint32_t fontId)
{
    const auto found = byFontId_.find(fontId);
    if (found == byFontId_.end()) return;
    IFontRef& ref = *found->second;
    ref.removeUse();
    if (ref.getUseCount() > 0) return;
    native_.releaseFont(ref);
    byKey_.erase(ref.getKey());
    byFontId_.erase(found);
}

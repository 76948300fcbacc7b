#include "tessaroui/editor/SendEffectModule.h"

#include "tessaroui/widgets/ComboKnob.h"
#include "vux/core/src/ControlFactory.h"

#include <iterator>
#include <utility>

// Unused places of the fixed lists hold id 0.
struct SendEffectKnob {
    int32_t id;
    const char* unit;
};
struct SendEffectLayout {
    const char* stem;
    int32_t effectType;
    SendEffectKnob knobs[16] = {};
};

namespace {

constexpr SendEffectLayout kSendEffectLayouts[] = {
    {.stem = "DelayModule", .effectType = 44, .knobs = {{36, "s"}, {14, "q"}, {26, "q"}, {3, "q"}}},
};

template <size_t Index> OV::VUX::Form* makeSendEffectModule()
{
    return new SendEffectModule(kSendEffectLayouts[Index], true);
}

template <size_t... I> void registerSendEffectModules(std::index_sequence<I...>)
{
    (OV::VUX::registerFormType(kSendEffectLayouts[I].stem, &makeSendEffectModule<I>), ...);
}

} // namespace

void RegisterSendEffectPanelTypes()
{
    registerSendEffectModules(std::make_index_sequence<std::size(kSendEffectLayouts)>{});
}

SendEffectModule::SendEffectModule(const SendEffectLayout& layout, bool instrumentLevel)
    : EffectBaseModule(layout.effectType, instrumentLevel), layout_(layout)
{
}

void SendEffectModule::initialize()
{
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    ComboKnob* knob = nullptr;
    for (const SendEffectKnob& k : layout_.knobs)
        if (k.id != 0 && AttachControl(knob, k.id)) knob->SetUnitText(k.unit);
    RefreshFromEngine();
}

#include "dsp/structure/operations/OperationModule.h"

#include "dsp/structure/core/UndoCommands.h"

#include <cctype>
#include <charconv>

namespace OV::SD {

void formatInteger(int32_t value, char* buffer, size_t size)
{
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    copyCut(text, buffer, size);
}

void formatGeneral(double value, int precision, bool upper, char* buffer, size_t size)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, precision);
    *result.ptr = '\0';
    if (upper)
        for (char* at = text; at != result.ptr; ++at)
            *at = static_cast<char>(std::toupper(static_cast<unsigned char>(*at)));
    copyCut(text, buffer, size);
}

void changeMemoryModule(Module& module, StagedSetting& setting, std::initializer_list<int32_t> steps)
{
    module.notifyModuleEvent(kPinTypesChanging);
    for (const int32_t step : steps) {
        if (step < 0) {
            setting.setPhase(-step);
        } else if (step == 0) {
            module.structure()->disconnectAllFromPin(&module, 2);
        } else if (InputRecord* record = module.inputRecord(static_cast<uint32_t>(step));
                   record != nullptr && record->isLive()) {
            UndoStack* stack = module.structure()->root().undoStack();
            module.disconnect(static_cast<uint32_t>(step), *record,
                              stack != nullptr && stack->state != UndoStack::kReplaying, false);
        }
    }
    finishPinTypeChange(module);
}

void announcePropertyChanging(Module& module)
{
    notifyPropertyPublisher(module, &module.propertyTemplates(), kPropertyChanging, nullptr);
    module.notifyModuleEvent(kPropertyChanging);
}

void announcePropertyChanged(Module& module)
{
    module.notifyModuleEvent(kPropertyChanged);
    notifyPropertyPublisher(module, &module.propertyTemplates(), kPropertyChanged, nullptr);
}

} // namespace OV::SD

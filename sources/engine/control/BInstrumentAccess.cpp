#include "engine/control/BInstrumentAccess.h"
#include "engine/core/BScrivoSchemas.h"

#include "engine/control/InstrumentExport.h"
#include "engine/control/InstrumentAssignment.h"
#include "engine/core/BEngine.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"

#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

std::vector<BInstrumentAccess::InstrumentInfo> BInstrumentAccess::listInstruments()
{
    return calls_.call<std::vector<InstrumentInfo>>([this] { return listOnUiThread(); });
}

std::vector<BInstrumentAccess::InstrumentInfo> BInstrumentAccess::listOnUiThread()
{
    refuseDuringProgress();
    std::vector<InstrumentInfo> list;
    for (int32_t index = 0; index < BBank::kProgramIndexCount; ++index) {
        if (!engine_.IsProgramSlotUsed(index))
            continue;
        const BProgram* program = engine_.GetProgram(index);
        if (program == nullptr)
            continue;
        // The engine marks no instrument as closed to editing.
        list.push_back({static_cast<uint64_t>(program->serialNumber), std::string(program->name.c_str()), index, true});
    }
    return list;
}

void BInstrumentAccess::refuseDuringProgress() const
{
    const BEngineDialogs* dialogs = engine_.GetEngineDialogs();
    if (dialogs != nullptr && dialogs->IsProgressRunning())
        throw std::runtime_error("Tessaro is busy loading or building an instrument; ask again later");
}

const BProgram* BInstrumentAccess::programOf(const InstrumentInfo& info) const
{
    if (info.slot < 0 || info.slot >= BBank::kProgramIndexCount || !engine_.IsProgramSlotUsed(info.slot))
        return nullptr;
    const BProgram* program = engine_.GetProgram(info.slot);
    if (program == nullptr || static_cast<uint64_t>(program->serialNumber) != info.handle)
        throw std::invalid_argument("The instrument of this handle is no longer in that slot; list again");
    return program;
}

BInstrumentAccess::InstrumentPacked BInstrumentAccess::instrument(const InstrumentInfo& info)
{
    // Read on the UI thread: an edit there is never seen half done.
    return calls_.call<InstrumentPacked>([&]() -> InstrumentPacked {
        refuseDuringProgress();
        const BProgram* program = programOf(info);
        const auto* types = engine_.Schemas().InstrumentTypes();
        if (program == nullptr || types == nullptr)
            return {};
        const auto instrument = ExportInstrument(engine_, info.slot, *types);
        if (instrument == nullptr)
            return {};
        const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(ov::scrivo::data::toJson(*instrument));
        return {std::string(bytes.begin(), bytes.end())};
    });
}

void BInstrumentAccess::setInstrument(const InstrumentInfo& info, const InstrumentPacked& packed)
{
    const auto* types = engine_.Schemas().InstrumentTypes();
    if (types == nullptr)
        throw std::runtime_error("The instrument schema is not available");
    // Decoded here, on the worker: a malformed push never reaches the rack.
    const std::vector<uint8_t> bytes(packed.data.begin(), packed.data.end());
    const auto instrument = ov::scrivo::data::asStruct(
        ov::scrivo::data::fromJson(types->instrument, ov::scrivo::data::parseMessagePack(bytes)));
    const auto failure = calls_.call<std::optional<std::string>>([&]() -> std::optional<std::string> {
        if (programOf(info) == nullptr)
            return std::nullopt;
        return AssignOnUiThread(engine_, info.slot, *instrument);
    });
    if (failure)
        throw std::runtime_error(*failure);
}

uint64_t BInstrumentAccess::lastInstrumentChange(const InstrumentInfo& info)
{
    return calls_.call<uint64_t>([&]() -> uint64_t {
        refuseDuringProgress();
        const BProgram* program = programOf(info);
        return program != nullptr ? static_cast<uint64_t>(program->changeCounter) : 0u;
    });
}

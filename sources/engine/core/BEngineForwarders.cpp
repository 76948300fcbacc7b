// The engine's operations that forward to a collaborator in more than one line.

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"

bool BEngine::AddAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                            int32_t parameterId, int32_t kind, int32_t number, bool pushValue)
{
    return automation_.Add(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number, pushValue);
}

bool BEngine::RemoveAutomation(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                               int32_t parameterId, int32_t kind, int32_t number)
{
    return automation_.Remove(programIndex, groupIndex, slot, genericIndex, parameterId, kind, number);
}

float BEngine::ReadAutomatedValue(int32_t programIndex, int32_t parameterId, int32_t slot, int32_t groupIndex,
                                  int32_t genericIndex)
{
    BParameterCell cell;
    GetEngineParameter(&cell, programIndex, parameterId, kValueNormalized, slot, groupIndex, genericIndex);
    return cell.GetFloat();
}

int32_t BEngine::CountScriptControls(int32_t programIndex, int32_t scriptSlot, int32_t kind) const
{
    return GetServices().GetScriptControlCount(programIndex, scriptSlot, kind);
}

void BEngine::RemoveScriptSlotAutomation(int32_t programIndex, int32_t scriptSlot, bool keepValid)
{
    automation_.RemoveScriptSlot(programIndex, scriptSlot, keepValid);
}

void BEngine::RemoveScriptCreatedAutomation(int32_t programIndex, int32_t scriptSlot)
{
    automation_.RemoveScriptCreated(programIndex, scriptSlot);
}

bool BEngine::AddScriptAutomation(int32_t programIndex, int32_t slot, int32_t parameterId, int32_t automationId,
                                  int32_t genericIndex)
{
    return automation_.AddScript(programIndex, slot, parameterId, automationId, genericIndex);
}

void BEngine::ApplyAutomationValue(float value, int32_t programIndex, int32_t groupIndex, int32_t slot,
                                   int32_t genericIndex, int32_t parameterId, int32_t gesture, int32_t hostArgument)
{
    automation_.ApplyValue(value, programIndex, groupIndex, slot, genericIndex, parameterId, gesture, hostArgument);
}

void BEngine::RenderVoice(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp,
                          float* const* destination, BVoice& voice, int32_t frames, BVoiceWrite write)
{
    // Outside a block each render reads the setting, as a block does.
    voiceRender_.HoldMasterTune(area);
    voiceRender_.RenderVoice(area, blockStamp, voiceStamp, destination, voice, frames, write);
}

float BEngine::GetTargetBaseValue(const BVoice& voice, int32_t targetId, int32_t slotIndex) const
{
    return voiceRender_.GetTargetBaseValue(voice, targetId, slotIndex);
}

bool BEngine::ConnectModulatorInputs(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position)
{
    return voiceRender_.ConnectModulatorInputs(area, voice, voiceStamp, position);
}

bool BEngine::BindZoneEnvelope(BRenderThreadArea& area, BVoice& voice, bool plainPath, uint32_t voiceStamp,
                               int32_t position, int32_t frames)
{
    return voiceRender_.BindZoneEnvelope(area, voice, plainPath, voiceStamp, position, frames);
}

void BEngine::ApplySampleStartModulation(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp)
{
    voiceRender_.ApplySampleStartModulation(area, voice, voiceStamp);
}

bool BEngine::RenderSamplerVoice(BRenderThreadArea& area, BVoice& voice, const float* loopStart,
                                 const float* loopLength, int32_t frames, int32_t* framesAdvanced)
{
    return voiceRender_.RenderSamplerVoice(area, voice, loopStart, loopLength, frames, framesAdvanced);
}

int32_t BEngine::ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                        int32_t sourceChannels, BEffectSends& module, int32_t moduleSlot,
                                        BFXDataCollector* meter)
{
    return BVoiceRenderer::ProcessVoiceSendLevels(area, voiceStamp, voice, frames, sourceChannels, module, moduleSlot,
                                                  meter);
}

int32_t BEngine::NextModuleSerial()
{
    return static_cast<int32_t>(static_cast<uint32_t>(moduleSerial_.fetch_add(1, std::memory_order_relaxed)) + 1u);
}

namespace {

class HeldSlotEdit final : public BEngineOperations::SlotEditLock {
public:
    HeldSlotEdit(BEngine& engine, int32_t slot) : lock_(engine, slot) {}

private:
    BEngine::EditLock lock_;
};

} // namespace

std::unique_ptr<BEngineOperations::SlotEditLock> BEngine::LockSlotForEdit(int32_t slot)
{
    return std::make_unique<HeldSlotEdit>(*this, slot);
}


BEngineOperations& FaceOf(BEngine& engine) { return engine; }

BEngineOperations* FaceOf(BEngine* engine) { return engine; }

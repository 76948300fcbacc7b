// The engine's named script operations: its bridge answers them.

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"

#include "engine/scripting/BScriptBridge.h"

void BEngine::FadeOut(int32_t event, int32_t slot, int32_t frame, float ms, bool stop)
{
    scriptBridge_->FadeOut(event, slot, frame, ms, stop);
}

void BEngine::NoteOff(int32_t event, int32_t slot, int32_t source, int32_t time, bool inRelease, int32_t script,
                      bool noCallback)
{
    scriptBridge_->NoteOff(event, slot, source, time, inRelease, script, noCallback);
}

void BEngine::ChangeEventMarks(int32_t event, int32_t slot, uint32_t marks, bool remove)
{
    scriptBridge_->ChangeEventMarks(event, slot, marks, remove);
}

int32_t BEngine::EventMarksEqual(int32_t slot, int32_t id, int32_t value)
{
    return scriptBridge_->EventMarksEqual(slot, id, value);
}

void BEngine::SetKillPriority(int32_t event, int32_t slot, int32_t priority)
{
    scriptBridge_->SetKillPriority(event, slot, priority);
}

void BEngine::SetEventPar(int32_t event, int32_t slot, int32_t parameter, int32_t value, int32_t index, int32_t frame)
{
    scriptBridge_->SetEventPar(event, slot, parameter, value, index, frame);
}

int32_t BEngine::GetEventPar(int32_t id, int32_t slot, int32_t parameter, int32_t index)
{
    return scriptBridge_->GetEventPar(id, slot, parameter, index);
}

int32_t BEngine::GetEventIds(int32_t slot, int32_t* ids, int32_t capacity)
{
    return scriptBridge_->GetEventIds(slot, ids, capacity);
}

bool BEngine::CreateControllerEvent(int32_t channel, int32_t slot, int32_t source, int32_t script, int32_t command,
                                    int32_t number, int32_t value, int32_t time)
{
    return scriptBridge_->CreateControllerEvent(channel, slot, source, script, command, number, value, time);
}

bool BEngine::CreateMidiEvent(int32_t script, int32_t channel, int32_t command, int32_t byte1, int32_t byte2,
                              int32_t time)
{
    return scriptBridge_->CreateMidiEvent(script, channel, command, byte1, byte2, time);
}

void BEngine::RedirectOutput(int32_t event, int32_t slot, int32_t output)
{
    scriptBridge_->RedirectOutput(event, slot, output);
}

bool BEngine::RequestControllerDelivery(int32_t slot, int32_t controller)
{
    return scriptBridge_->RequestControllerDelivery(slot, controller);
}

void BEngine::ResetReleaseTriggerTimer(int32_t slot, int32_t note, int32_t frame)
{
    scriptBridge_->ResetReleaseTriggerTimer(slot, note, frame);
}

bool BEngine::ScaleTimeWithPitch(int32_t id, int32_t slot, int32_t time, int32_t& out)
{
    return scriptBridge_->ScaleTimeWithPitch(id, slot, time, out);
}



int32_t BEngine::ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                       int32_t source, int32_t* groups, int32_t capacity)
{
    return scriptBridge_->ComputeGroupsAffected(instrumentSlot, channel, note, velocity, source, groups, capacity);
}

int32_t BEngine::ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity)
{
    return scriptBridge_->ComputeSlotsAffected(channel, slots, capacity);
}

void BEngine::IgnoreEvent(int32_t event, int32_t slot, int32_t script)
{
    scriptBridge_->IgnoreEvent(event, slot, script);
}

void BEngine::SetDontUseMachineMode(int32_t event, int32_t slot)
{
    scriptBridge_->SetDontUseMachineMode(event, slot);
}

void BEngine::SetNeverTerminates(int32_t event, int32_t slot)
{
    scriptBridge_->SetNeverTerminates(event, slot);
}

void BEngine::FadeIn(int32_t event, int32_t slot, float ms)
{
    scriptBridge_->FadeIn(event, slot, ms);
}

void BEngine::RedirectMidi(int32_t event, int32_t instrumentIndex)
{
    scriptBridge_->RedirectMidi(event, instrumentIndex);
}

int32_t BEngine::GetEventStatus(int32_t slot, int32_t id)
{
    return scriptBridge_->GetEventStatus(slot, id);
}







BScriptWaitList& BEngine::GetScriptWaits()
{
    return scriptBridge_->GetScriptWaits();
}

ScriptWaitRecord* BEngine::AllocateWaitRecord()
{
    return scriptBridge_->AllocateWaitRecord();
}

void BEngine::StopWaits(int32_t instanceId, int32_t flag)
{
    scriptBridge_->StopWaits(instanceId, flag);
}

void BEngine::OnGroupCountChanged(BProgram& program)
{
    program.ResizeScriptGroupArrays(true);
}


bool BEngine::TakeStatusMessage(std::string& text)
{
    char line[ScriptStatusText::kMaxLength + 1];
    if (scriptBridge_ == nullptr || !scriptBridge_->GetScriptStatusText().TakeNewer(line, statusMessageSeen_))
        return false;
    text = line;
    return true;
}

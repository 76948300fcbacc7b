#include "engine/control/BEngineModelServices.h"

#include "engine/core/BEngine.h"
#include "engine/scripting/BScriptBridge.h"

BBank* BEngineModelServices::GetRack() const { return engine_.GetRack(); }
BProgram* BEngineModelServices::GetProgram(int32_t programIndex) const { return engine_.GetProgram(programIndex); }
BPoolMem* BEngineModelServices::GetEnginePool() { return engine_.GetEnginePool(); }
BAudioTaskQueue& BEngineModelServices::GetAudioTaskQueue() { return engine_.GetAudioTaskQueue(); }
ScriptHost* BEngineModelServices::GetScriptHost() { return &engine_.GetScriptBridge(); }
MIDIScanner* BEngineModelServices::GetScriptLexer() const { return engine_.GetScriptLexer(); }
float BEngineModelServices::GetSampleRate() const { return engine_.GetSampleRate(); }
float BEngineModelServices::GetTempoBpm() const { return engine_.GetTempoBpm(); }
int32_t BEngineModelServices::GetProcessingThreadCount() const { return engine_.GetProcessingThreadCount(); }
int32_t BEngineModelServices::LockProcessing(bool flushStreaming) { return engine_.LockProcessing(flushStreaming); }
void BEngineModelServices::UnlockProcessing() { engine_.UnlockProcessing(); }
void BEngineModelServices::LockProgram(int32_t slot) { engine_.LockProgram(slot); }
void BEngineModelServices::UnlockProgram(int32_t slot) { engine_.UnlockProgram(slot); }
void BEngineModelServices::UpdateLatency() { engine_.UpdateLatency(); }
void BEngineModelServices::UpdateAllSendLatencies() { engine_.UpdateAllSendLatencies(); }

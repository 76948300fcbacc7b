// The instruments' and the multi's script slots: building their script
// engines, compiling them (with the generated system scripts in slots 5 to
// 7), carrying persistent values over a rebuild and running the init
// callbacks of scripts that were applied or loaded.

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "engine/patch/SystemScriptSettings.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBridge.h"
#include "engine/scripting/BScriptBridge.h"
#include "memory/SampleMemory.h"
#include "script/BScriptParser.h"
#include "scrivointegration/ScrivoDebuggingClient.h"
#include "usagedata/UsageTimeTracker.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kMinimalScriptText = "on init\nend on\n\n\n";
constexpr int32_t kScriptSlotCount = BProgram::kScriptSlots;
constexpr int32_t kScriptInitKind = BScriptParser::kInitCallback;

bool CompileFailed(const BScriptParser& parser)
{
    return !parser.GetErrorText().empty();
}

// A script engine from the process-wide engine pool, zero-filled, constructed
// for the engine; null when the pool cannot serve it.
BScriptParser* CreateScriptEngine(BEngine& engine)
{
    BPoolMem* pool = GetGlobalEnginePool();
    void* memory = pool != nullptr ? pool->Allocate(sizeof(BScriptParser)) : nullptr;
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(BScriptParser));
    BScriptParser* parser = nullptr;
    try {
        parser = new (memory) BScriptParser(&engine.GetScriptBridge(), engine.GetScriptBridge().GetScriptLexer());
    } catch (...) {
        pool->Free(memory);
        return nullptr;
    }
    parser->SetScriptPool(engine.GetScriptBridge().GetScriptPool());
    return parser;
}

void DestroyScriptEngine(BScriptParser* parser)
{
    if (parser == nullptr)
        return;
    parser->~BScriptParser();
    if (BPoolMem* pool = GetGlobalEnginePool())
        pool->Free(parser);
}

// The programs a recompile covers, in rack slot order, then list order.
template <class Visit>
void ForEachSelectedProgram(BEngine& engine, int32_t index, bool wholeSlot, Visit&& visit)
{
    BBank* rack = engine.GetRack();
    if (rack == nullptr)
        return;
    auto visitSlot = [&](int32_t slot) {
        BProgramContainer* container = rack->GetSlot(slot);
        if (container == nullptr)
            return;
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (BProgram* program = container->GetProgram(entry))
                visit(*program);
    };
    if (index < 0) {
        for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
            visitSlot(slot);
    } else if (wholeSlot) {
        visitSlot(index);
    } else if (BProgram* program = engine.GetProgram(index)) {
        visit(*program);
    }
}

// The generated system scripts go into slots 5 to 7; a slot whose text
// changed is rebuilt and initialised.
void PlaceSystemScripts(BProgram& program)
{
    SystemScriptTexts& texts = program.GetSystemScripts();
    GenerateSystemScripts(ReadSystemScriptSettings(program), texts, false);
    for (int32_t k = 0; k < static_cast<int32_t>(texts.size()); ++k) {
        SystemScriptText& generated = texts[static_cast<size_t>(k)];
        BParScript* slot = program.GetScriptSlot(BProgram::kFirstSystemScriptSlot + k);
        if (!generated.updatePending || slot == nullptr)
            continue;
        generated.updatePending = false;
        if (generated.text != slot->text.c_str()) {
            slot->text = generated.text.c_str();
            slot->applyPending = true;
        }
    }
}

// Compiles the candidate first when there is one (a replacement from the
// editor, or the linked file's text), then the slot's own text, then the
// minimal script; each after a reset. True when the candidate was taken.
bool CompileScriptSlot(BScriptParser& parser, BParScript& slot, const std::string* candidate, bool checkOnly,
                       bool fallBack)
{
    slot.compileError.clear();
    // The reset after a failure clears the parser's error: the slot keeps the first.
    auto failed = [&] {
        if (!CompileFailed(parser))
            return false;
        if (slot.compileError.empty())
            slot.compileError = parser.GetErrorText();
        return true;
    };
    if (candidate != nullptr) {
        parser.Compile(candidate->c_str(), false, true);
        if (!failed())
            return true;
        parser.ResetUIControls();
        checkOnly = false;
    }
    if (!slot.text.IsEmpty()) {
        parser.Compile(slot.text.c_str(), checkOnly, true);
        if (!failed() || !fallBack)
            return false;
        parser.ResetUIControls();
    }
    if (fallBack)
        parser.Compile(kMinimalScriptText, false, true);
    return false;
}

} // namespace

bool BEngine::LoadLinkedScriptFile(const BProgram& program, int32_t scriptSlot, std::string& text)
{
    return ReadLinkedScriptSource(program.GetProgramIndex(), scriptSlot, text);
}

void BEngine::RecompileScripts(int32_t index, bool wholeSlot)
{
    if (rack_ == nullptr)
        return;
    if (index >= 0 && (wholeSlot ? index >= BBank::kSlotCount : index >= BBank::kSlotCount * 128))
        return;
    if (recompileHold_.Defer({index, wholeSlot}))
        return;
    const int32_t lockedSlot = index < 0 ? -1 : wholeSlot ? index : index / 128;
    // The tool starts its views of these scripts' messages and watches over.
    if (ov::scrivo::ScrivoDebuggingClient* client = GetDebuggingClient())
        client->notify(ov::scrivo::tessaro_debugging::Notification::kScriptsRecompiled, "");
    BScriptBridge::EnterRecompile();
    if (lockedSlot < 0)
        LockProcessing(false);
    else
        locks_.LockProgram(lockedSlot);

    // First pass: system scripts, saved values, fresh engines where a slot
    // was applied or emptied.
    ForEachSelectedProgram(*this, index, wholeSlot, [&](BProgram& program) {
        PlaceSystemScripts(program);
        const int32_t programIndex = program.GetProgramIndex();
        for (int32_t s = 0; s < kScriptSlotCount; ++s) {
            BParScript& slot = *program.GetScriptSlot(s);
            BScriptParser* parser = program.GetScriptEngine(s);
            const bool hasSource = !slot.text.IsEmpty() || !slot.linkedFileName.empty() || slot.replacementPending;
            if (parser != nullptr && slot.applyPending && slot.running) {
                scriptBridge_->RemovePendingWaits(programIndex, s);
                CaptureScriptValues(*parser, slot.textList, false);
            }
            if (parser != nullptr)
                slot.running = true;
            if (!hasSource || slot.applyPending) {
                if (parser != nullptr) {
                    RemoveScriptEntries(programIndex, s);
                    // What the old script declared for the host goes with it;
                    // the new one's init declares its own.
                    automation_.RemoveScriptCreated(programIndex, s);
                    DestroyScriptEngine(program.ExchangeScriptEngine(s, nullptr));
                    parser = nullptr;
                }
                if (hasSource) {
                    parser = CreateScriptEngine(*this);
                    if (parser != nullptr) {
                        parser->ResetUIControls();
                        parser->SetOwner(programIndex, s);
                        program.ExchangeScriptEngine(s, parser);
                    }
                    // A new engine starts from scratch.
                    slot.applyPending = true;
                } else {
                    // Nothing left to apply in an empty slot.
                    slot.applyPending = false;
                    slot.running = false;
                }
            }
        }
        program.GetConditionList().clear();
    });

    // Second pass: compile, the failed ones fall back.
    ForEachSelectedProgram(*this, index, wholeSlot, [&](BProgram& program) {
        const int16_t shown = program.GetPerfViewScriptIndex();
        const uint8_t viewsBefore = program.GetPerfViewMask();
        program.SetPerfViewScriptIndex(-1);
        program.SetPerfViewMask(0);
        // What a compile tells the instrument: a check leaves the slot's
        // earlier answer, since it sets no flags.
        auto takeFlags = [&](int32_t s, const BScriptParser& parser, bool checked) {
            const bool makesView = checked ? ((viewsBefore >> s) & 1u) != 0 : parser.HasMakePerfview();
            if (makesView) {
                program.SetPerfViewMask(uint8_t(program.GetPerfViewMask() | (1u << s)));
                if (program.GetPerfViewScriptIndex() < 0)
                    program.SetPerfViewScriptIndex(int16_t(s));
            }
            if (!checked && parser.HasHideInstIcon())
                program.SetInstrumentIconShown(false);
            if (!checked && parser.HasShowLibraryTab())
                program.SetLibraryTabShown(true);
        };
        uint8_t persistenceChanged = 0;
        for (int32_t s = 0; s < kScriptSlotCount; ++s) {
            BParScript& slot = *program.GetScriptSlot(s);
            BScriptParser* parser = program.GetScriptEngine(s);
            if (parser == nullptr || slot.edited)
                continue;
            parser->SetConditionList(&program.GetConditionList());
            std::string candidate;
            bool hasCandidate = false;
            // The linked file reads otherwise than the text it last gave.
            bool fileChanged = false;
            if (slot.replacementPending) {
                candidate = std::move(slot.replacementText);
                slot.replacementText.clear();
                slot.replacementPending = false;
                hasCandidate = true;
                if (!slot.applyPending) {
                    // A running script keeps its compiled form unless the
                    // replacement compiles: it is tried in an engine of its own.
                    BScriptParser* fresh = CreateScriptEngine(*this);
                    if (fresh == nullptr)
                        continue;
                    fresh->ResetUIControls();
                    fresh->SetOwner(program.GetProgramIndex(), s);
                    fresh->SetConditionList(&program.GetConditionList());
                    fresh->Compile(candidate.c_str(), false, true);
                    if (CompileFailed(*fresh)) {
                        slot.compileError = fresh->GetErrorText();
                        DestroyScriptEngine(fresh);
                        hasCandidate = false;
                    } else {
                        scriptBridge_->RemovePendingWaits(program.GetProgramIndex(), s);
                        CaptureScriptValues(*parser, slot.textList, false);
                        RemoveScriptEntries(program.GetProgramIndex(), s);
                        automation_.RemoveScriptCreated(program.GetProgramIndex(), s);
                        DestroyScriptEngine(program.ExchangeScriptEngine(s, fresh));
                        parser = fresh;
                        slot.text = candidate.c_str();
                        slot.applyPending = true;
                        hasCandidate = false;
                        takeFlags(s, *parser, false);
                        if (parser->HasPersistenceChangedCallback())
                            persistenceChanged |= uint8_t(1u << s);
                        continue;
                    }
                }
            } else if (!slot.linkedFileName.empty()) {
                hasCandidate = LoadLinkedScriptFile(program, s, candidate);
                fileChanged = hasCandidate && !slot.text.IsEmpty() && candidate != slot.text.c_str();
            }
            const bool checkOnly = !slot.applyPending;
            if (hasCandidate || !slot.text.IsEmpty()) {
                if (CompileScriptSlot(*parser, slot, hasCandidate ? &candidate : nullptr, checkOnly, !checkOnly)) {
                    slot.text = candidate.c_str();
                    if (fileChanged)
                        UsageTimeTracker::instance().countScriptFileUpdate();
                }
                takeFlags(s, *parser, checkOnly && !hasCandidate);
            }
            if (parser->HasPersistenceChangedCallback())
                persistenceChanged |= uint8_t(1u << s);
        }
        // The script shown before stays shown while it still makes a view.
        if (shown >= 0 && ((program.GetPerfViewMask() >> shown) & 1u) != 0)
            program.SetPerfViewScriptIndex(shown);
        program.SetPersistenceChangedScripts(persistenceChanged);
    });

    // Third pass: values handed over, init run where applied.
    ForEachSelectedProgram(*this, index, wholeSlot, [&](BProgram& program) {
        OnGroupCountChanged(program);
        const int32_t programIndex = program.GetProgramIndex();
        const int32_t slotChannel = static_cast<int16_t>(rack_->slotNumbers[programIndex / 128]);
        for (int32_t s = 0; s < kScriptSlotCount; ++s) {
            BParScript& slot = *program.GetScriptSlot(s);
            BScriptParser* parser = program.GetScriptEngine(s);
            if (parser == nullptr)
                continue;
            if (!slot.applyPending) {
                slot.textList.clear();
                continue;
            }
            QueueScriptValues(*parser, slot.textList);
            slot.textList.clear();
            BEngineEvent& initEvent = scriptBridge_->GetScriptInitEvent();
            initEvent = BEngineEvent{};
            initEvent.channel = slotChannel >= 1 ? slotChannel - 1 : 0;
            // Cleared first: an update the init asks for finds nothing left to apply.
            slot.applyPending = false;
            slot.running = true;
            parser->RunCallback(kScriptInitKind, &initEvent);
        }
    });

    if (lockedSlot < 0)
        UnlockProcessing();
    else
        locks_.UnlockProgram(lockedSlot);
    BScriptBridge::LeaveRecompile();
}

void BEngine::RefreshMultiScripts(uint32_t changedSlots)
{
    if (rack_ == nullptr)
        return;
    // Readers and the audio thread keep off the scripts until the last init ran.
    BMultiScriptGuard::Refresh guard(multiScriptGuard_, eventStage_->GetScriptControlLock(BEventStage::kMultiScripts));
    LockProcessing(false);
    BParScriptSlots& slots = rack_->GetScriptSlots();
    for (int32_t s = 0; s < kScriptSlotCount; ++s) {
        BParScript& slot = *slots.Get(s);
        if (((changedSlots >> s) & 1u) != 0)
            slot.applyPending = true;
        BScriptParser* parser = rack_->GetScriptEngine(s);
        if (parser == nullptr)
            continue;
        if (slot.applyPending) {
            scriptBridge_->RemovePendingWaits(-1, s);
            if (slot.running)
                CaptureScriptValues(*parser, slot.textList, false);
        }
        if (slot.text.IsEmpty() || slot.applyPending) {
            RemoveScriptEntries(-1, s);
            parser->ResetUIControls();
            slot.running = false;
        }
    }
    for (int32_t s = 0; s < kScriptSlotCount; ++s) {
        BParScript& slot = *slots.Get(s);
        BScriptParser* parser = rack_->GetScriptEngine(s);
        if (parser == nullptr || !slot.applyPending || slot.edited || slot.text.IsEmpty())
            continue;
        // A multi script that fails keeps no callbacks and gets no replacement.
        parser->Compile(slot.text.c_str(), false, true);
        slot.compileError = parser->GetErrorText();
    }
    for (int32_t s = 0; s < kScriptSlotCount; ++s) {
        BParScript& slot = *slots.Get(s);
        BScriptParser* parser = rack_->GetScriptEngine(s);
        if (parser == nullptr || !slot.applyPending)
            continue;
        QueueScriptValues(*parser, slot.textList);
        slot.textList.clear();
        BEngineEvent& initEvent = scriptBridge_->GetScriptInitEvent();
        initEvent = BEngineEvent{};
        slot.applyPending = false;
        slot.running = !slot.text.IsEmpty();
        parser->RunCallback(kScriptInitKind, &initEvent);
    }
    UnlockProcessing();
}

void BEngine::RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot)
{
    scriptBridge_->RemovePendingWaits(instrumentSlot, scriptSlot);
    if (scriptSlot >= 0) {
        hostBridge_->RemoveListeners(audioTaskQueue_, instrumentSlot, scriptSlot);
        return;
    }
    for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
        hostBridge_->RemoveListeners(audioTaskQueue_, instrumentSlot, slot);
}

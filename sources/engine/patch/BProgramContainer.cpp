/*
 * Keeps a rack slot's programs, its kind, its in-use state and its automation lists in step as
 * programs come and go. Installing, detaching and releasing change the atomic entry table, recount
 * it and mark the slot changed, so that other threads can read entries and skip empty slots
 * without the slot's lock. Removal is detaching followed by destruction, and Reset builds on the
 * release path before it restores the defaults. Routing the slot to an output resizes the thread
 * buffers and the programs' buses together, so their channel counts agree.
 */
#include "engine/patch/BProgramContainer.h"

#include "memory/SampleMemory.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BAutomationLists.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "platform/ZeroPages.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool containerBytesAreZero(const void* address, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(address);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Zeroes the lookup lists unless they are zero already: reading fresh pages
// leaves them without memory, writing them would not.
void containerClearLists(BSlotListHead* lists, size_t count)
{
    if (!containerBytesAreZero(lists, count * sizeof(BSlotListHead)))
        std::memset(static_cast<void*>(lists), 0, count * sizeof(BSlotListHead));
}

} // namespace

void* BProgramContainer::operator new(size_t size)
{
    void* address = platform::mapZeroPages(size);
    // A throwing operator new must not return null, since the constructor would then run on that
    // address; a failed mapping becomes an exception instead.
    if (address == nullptr)
        throw std::bad_alloc();
    return address;
}

// The destructor is virtual, so a delete through a base pointer also arrives here with the full
// object's size, the same size that was mapped.
void BProgramContainer::operator delete(void* address, size_t size)
{
    platform::unmapZeroPages(address, size);
}

BProgramContainer::BProgramContainer(BModelServices* engine)
{
    // The heads have no initialisers of their own, so a container that was not created through
    // operator new would start with garbage in them. This precedes Reset, which hands the lists to
    // ClearSlotAutomationLists.
    containerClearLists(controllerLists, kControllerListCount);
    containerClearLists(automationLists, kAutomationListCount);
    SetEngine(engine);
    threadBuffers_.SetAllocator(GetGlobalEnginePool());
    threadBuffers_.Resize(GetProcessingThreadCount());
    readyEvent_.set();
    flag = 1;
    for (int32_t t = 0; t < threadBuffers_.GetCount(); ++t)
        threadBuffers_[t].SetFrameCount(kBufferFrames);
    Reset();
    std::memset(block64_, 0, sizeof block64_);
    automation_.SetAllocator(GetGlobalEnginePool());
    // Comes after Reset, which frees the array and would drop the reserved room again.
    if (!automation_.IsAllocated())
        automation_.SetCapacity(kAutomationCapacity);
}

BProgramContainer::~BProgramContainer()
{
    // The entries are plain pointers, which the member destructors would not free.
    ReleasePrograms();
}

void BProgramContainer::Reset()
{
    // An empty slot: its programs go back to the pool, its automation records
    // with them.
    ReleasePrograms();
    automation_.Free();
    value = 0;
    volume = GetParameterDefault(ParameterId::container_volume);
    pan = 0.0f;
    // Needed for a bank, whose kind survives ReleasePrograms. The summary is refreshed once more
    // below because IsInUse depends on the kind.
    slotKind = kKindEmpty;
    UpdateInUseSummary();
    loadPurged = 0;
    tableOpen = 0;
    smallRackUnit = 0;
    auxSendsVisible = 0;
    SetPlayingEntry(0);
    filePath = BPath();
    outputId = 0;
    saveSettings.Reset();
    statusByte = 0;
    automationIdOffset = 0;
    voiceLimit_.SetDefaults(kSlotVoiceLimit);
    indexes[0] = -1;
    indexes[1] = -1;
    std::memset(persistedBytes, 0, sizeof persistedBytes);
    counter_ = 0;
    name_.Clear();
    text.clear();
    flag = 1;
    std::memset(stateBlocks_, 0, sizeof stateBlocks_);
    for (BOutputMeterBlock& block : meterBlocks)
        block = BOutputMeterBlock{};
}

// Larger offsets are cut, not refused: 600 is stored as 511. Empty entries are passed over, so a
// program installed later does not get the offset from here.
void BProgramContainer::SetAutomationOffset(uint32_t offset)
{
    for (int32_t entry = 0; entry < kProgramCount; ++entry)
        if (BProgram* program = GetProgram(entry))
            program->automationIdOffset = std::min<uint32_t>(offset, BProgram::kMaxUnwoundAutomationId);
}

bool BProgramContainer::InstallProgram(int32_t entry, BProgram* program)
{
    if (entry < 0 || entry >= kProgramCount || program == nullptr || programs_[entry] != nullptr)
        return false;
    if (slotKind == kKindEmpty)
        slotKind = kKindInstrument;
    bankEntries_.push_back(static_cast<uint16_t>(entry));
    // The release store pairs with the acquire load in GetProgram: a reader that sees the pointer
    // also sees everything written to the program before it.
    programs_[entry].store(program, std::memory_order_release);
    program->StartContentTimer();
    // Counts the entries afresh, so it has to follow the store.
    UpdateInUseSummary();
    RebuildSlotAutomationLists(*this);
    // The slot's output starts at the new instrument's level instead of
    // gliding in from the last one's.
    outputStarted = 0;
    MarkChanged();
    return true;
}

bool BProgramContainer::RemoveProgram(int32_t entry)
{
    BProgram* program = DetachProgram(entry);
    if (program == nullptr)
        return false;
    // Destroyed only after DetachProgram has nulled the entry and rebuilt the lists, so neither
    // still leads to it.
    BProgram::DestroyInPool(program);
    return true;
}

BProgram* BProgramContainer::DetachProgram(int32_t entry)
{
    if (entry < 0 || entry >= kProgramCount || programs_[entry] == nullptr)
        return nullptr;
    if (slotKind == kKindInstrument)
        slotKind = kKindEmpty;
    // Erasing closes the gap: with 3, 7, 9 listed, detaching 7 leaves 3, 9.
    const auto listed = std::find(bankEntries_.begin(), bankEntries_.end(), static_cast<uint16_t>(entry));
    if (listed != bankEntries_.end())
        bankEntries_.erase(listed);
    BProgram* program = programs_[entry].exchange(nullptr, std::memory_order_acq_rel);
    UpdateInUseSummary();
    // The caller may free the program once the lists no longer reach it.
    RebuildSlotAutomationLists(*this);
    MarkChanged();
    return program;
}

void BProgramContainer::ReleasePrograms()
{
    // The lists are emptied before the programs go, because their heads point at assignments the
    // programs may own. DetachProgram can rebuild them afterwards, as its program is still alive
    // then.
    ClearSlotAutomationLists(*this);
    for (std::atomic<BProgram*>& entry : programs_)
        if (BProgram* program = entry.exchange(nullptr, std::memory_order_acq_rel))
            BProgram::DestroyInPool(program);
    bankEntries_.clear();
    // As after removing them one by one: a bank stays a bank.
    if (slotKind == kKindInstrument)
        slotKind = kKindEmpty;
    UpdateInUseSummary();
    MarkChanged();
}

// The argument is a mask, not a slot number: it is ORed into the shared word and its complement
// ANDed. The current state is entered at once, without waiting for the next change.
void BProgramContainer::SetInUseSummary(BWakeAtomic<uint64_t>* summary, uint64_t bit)
{
    inUseSummary_ = summary;
    inUseBit_ = bit;
    UpdateInUseSummary();
}

void BProgramContainer::UpdateInUseSummary()
{
    // Kept as a count so that every note's search for its receiving programs
    // skips empty slots without walking their entries.
    int32_t count = 0;
    for (const BProgram* program : programs_)
        count += program != nullptr ? 1 : 0;
    programCount_.store(count, std::memory_order_release);
    BPlayingChanges::Note();
    if (inUseSummary_ == nullptr)
        return;
    // Atomic OR and AND touch this slot's bit alone, so slots sharing the word can update it at
    // the same time. An empty bank has a program count of 0 and still keeps its bit set.
    if (IsInUse())
        inUseSummary_->fetch_or(inUseBit_, std::memory_order_release);
    else
        inUseSummary_->fetch_and(~inUseBit_, std::memory_order_release);
}

BMultiChannelProcessBuffer* BProgramContainer::GetThreadBuffer(int32_t thread)
{
    if (thread < 0 || thread >= threadBuffers_.GetCount())
        return nullptr;
    return &threadBuffers_[thread];
}

void BProgramContainer::SetOutputChannel(int32_t output, bool force)
{
    // Compares the output as asked for, before an aux output is replaced. A slot on output 0 that
    // is asked for an aux output passes this test, falls back to 0 and normally ends in the short
    // path below.
    if (!force && output == outputIndex)
        return;
    BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    if (rack == nullptr)
        return;
    const BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    const BOutputConfiguration::OutputPartition* chosen = outputs.GetPartition(output);
    if (chosen != nullptr && chosen->IsAux()) {
        output = 0;
        chosen = outputs.GetPartition(0);
    }
    const int32_t channels = chosen != nullptr ? chosen->numChannels : 0;
    const BOutputConfiguration::OutputPartition* current = outputs.GetPartition(outputIndex);
    const BMultiChannelProcessBuffer* first = threadBuffers_.GetCount() > 0 ? &threadBuffers_[0] : nullptr;
    // The first buffer stands for all of them, since the loop below gives each the same channel
    // count.
    const bool sized = first != nullptr && first->channels > 0 && first->frames > 0;
    // The stored reference follows the index, so that a save keeps the assignment.
    auto assign = [this, rack, output] {
        // A negative identifier leaves the stored reference as it was, while the index still
        // changes.
        outputIndex = output;
        if (const int32_t identifier = BGroup::MakeOutputIdentifier(rack, output); identifier >= 0)
            outputId = static_cast<uint32_t>(identifier);
    };
    // With an equal channel count the storage already fits, so only the assignment changes.
    if (!force && sized && current != nullptr && channels == current->numChannels) {
        assign();
        return;
    }
    // Tested before anything is resized or assigned, so a refused output leaves the slot intact. A
    // missing partition counts as 0 channels and ends here too.
    if (channels < 1 || channels > BGroup::kRoutingCount)
        return;
    for (int32_t t = 0; t < threadBuffers_.GetCount(); ++t)
        threadBuffers_[t].SetChannelCount(channels);
    for (BProgram* program : programs_) {
        if (program == nullptr)
            continue;
        // The program's own count and its insert, main and aux buses have to match the thread
        // buffers sized above.
        program->outputChannelCount = channels;
        for (BInsertBus& bus : program->buses)
            bus.SetChannelCount(channels);
        program->mainBus.SetChannelCount(channels);
        program->auxBus.SetChannelCount(channels);
    }
    assign();
}

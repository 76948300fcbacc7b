#include "engine/patch/BProgram.h"

#include "engine/core/BEngine.h"
#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"
#include "engine/patch/BMidiSequenceBuffer.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kAutomationCapacity = 16;

BPoolMem* ownPoolOf(BEngine* engine)
{
    return engine != nullptr ? engine->GetEnginePool() : nullptr;
}

} // namespace

BProgram::BProgram(BEngine* engine, BUIHandOver* handOver)
    : zones_(ownPoolOf(engine)), groups_(ownPoolOf(engine)), handOver_(handOver)
{
    SetEngine(engine);
    midiSequenceBuffer_ = BMidiSequenceBuffer::CreateArray(GetGlobalEnginePool(), 1, ownPoolOf(engine));
    atomicCounter_.exchange(0);
    scriptSlots_.Reset();
    soundInfo_.name = "Tessaro";
    soundInfo_.setFlags(1);
    automation_.SetAllocator(GetGlobalEnginePool());
    if (!automation_.IsAllocated())
        automation_.SetCapacity(kAutomationCapacity);
    Reset();
}

BProgram::~BProgram()
{
    Reset();
    BMidiSequenceBuffer::DestroyArray(GetGlobalEnginePool(), midiSequenceBuffer_, 1);
    midiSequenceBuffer_ = nullptr;
}

BProgram* BProgram::CreateInPool(BPoolMem* pool, BEngine* engine, BUIHandOver* handOver)
{
    if (pool == nullptr)
        return nullptr;
    void* block = pool->Allocate(sizeof(BProgram));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(BProgram));
    try {
        return new (block) BProgram(engine, handOver);
    } catch (...) {
        pool->Free(block);
        throw;
    }
}

void BProgram::DestroyInPool(BPoolMem* pool, BProgram* program)
{
    if (program == nullptr)
        return;
    program->~BProgram();
    pool->Free(program);
}

void BProgram::Reset()
{
    zones_.clear();
    groups_.clear();
    for (auto& row : levelMeters)
        for (BLevelMeter& meter : row)
            meter.Clear();
    for (BLevelMeter& meter : busMeters)
        meter.Clear();
    std::memset(displayedLevels, 0, sizeof displayedLevels);
    std::memset(displayedBusLevels, 0, sizeof displayedBusLevels);
    rowMask = 0;
}

// The rack's side of the contract with the audio host: start and stop, the
// outputs and names it is shown, and its state kept in the host's streams.

#include "engine/core/BInstrument.h"

#include "ab/AudioBlock.h"
#include "ab/InterfaceBase.h"
#include "engine/core/BEngineGuards.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BProgramEffectReset.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/ContainerPatchData.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"
#include "tslibs/ovsound/Item.h"
#include "platform/ManualResetEvent.h"
#include "uia/InvokeInGuiThread.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The channel layout code the host gets for an output bus of n channels.
int32_t LayoutForOutputChannels(int32_t channels)
{
    static constexpr int32_t kLayouts[9] = {1, 1, 2, 4, 5, 6, 7, 8, 9};
    return channels >= 1 && channels <= 8 ? kLayouts[channels] : 1;
}

// Channel k of an output as the host names it: the bus's speaker label for
// an output of up to 8 channels (none for mono), its number beyond.
std::string OutputChannelName(const BOutputConfiguration::OutputPartition& output, int32_t k)
{
    const int32_t channels = output.numChannels;
    if (channels == 1)
        return output.name;
    if (channels > 8)
        return output.name + " [" + std::to_string(k + 1) + "]";
    return output.name + " " + OV::AB::layoutChannelLabel(uint32_t(LayoutForOutputChannels(channels)), uint32_t(k));
}

// The first `count` characters of a UTF-8 text, never half a character.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t end = 0;
    for (size_t n = 0; end < text.size() && n < count; ++n) {
        ++end;
        while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

// A growing memory stream in this machine's byte order.
bool OpenScratchStream(OV::GP::MemoryStream& stream)
{
    if (!stream.open(OV::GP::kModeUpdate, 64 * 1024, 1.5f))
        return false;
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    return true;
}

// Hands what was written to `scratch` on to `target` at its position.
bool CopyWrittenBytes(OV::GP::MemoryStream& scratch, OV::GP::Stream& target)
{
    const int64_t size = scratch.memory().tell();
    return size > 0 && target.writeBytes(scratch.memory().data(), uint64_t(size)) == uint64_t(size);
}

} // namespace

bool BInstrument::activate()
{
    if (!IInstrument::activate())
        return false;
    if (OV::AB::InterfaceBase* host = getInterface())
        host->setExternalTempoSync(BAppSettings::Get().syncToExtTempo);
    usageTimer_ = startTimer(kUsageTimerMs);
    return true;
}

void BInstrument::deactivate()
{
    UsageTimeTracker& usage = UsageTimeTracker::instance();
    usage.recordBlockSize(GetRenderState().blockFrames);
    usage.addOutputCount(hostOutputChannels_);
    killTimer(usageTimer_);
    usageTimer_ = nullptr;
}

bool BInstrument::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event == kTimerEvent && usageTimer_ != nullptr)
        UsageTimeTracker::instance().updateMaxProductCount(uint64_t(GetRack()->GetOccupiedSlotCount()));
    return true;
}

void BInstrument::channelConfigurationChanged()
{
    const OV::AB::InterfaceBase* host = getInterface();
    hostOutputChannels_ = host != nullptr ? host->getOutputChannelCount() : 0;
}

void BInstrument::setSampleRate(uint32_t rate)
{
    SetSampleRate(float(rate));
    UsageTimeTracker::instance().recordSampleRate(rate);
}

void BInstrument::reset()
{
    OV::AB::InterfaceBase* host = getInterface();
    if (host != nullptr)
        host->suspend(true);
    LockProcessing(false);
    ResetOutputEffects(GetRack()->GetOutputConfiguration());
    BEngineRenderState& render = GetRenderState();
    for (auto& lane : render.laneBuffers) {
        for (BChannelBuffer& buffer : lane) {
            if (buffer.data != nullptr && buffer.stride > 0 && buffer.channels > 0)
                std::memset(buffer.data, 0, sizeof(float) * size_t(buffer.stride) * size_t(buffer.channels));
        }
    }
    UnlockProcessing();
    if (host != nullptr)
        host->suspend(false);
}

bool BInstrument::startProcessing() { return GetAudioTaskQueue().MarkRunning(); }

bool BInstrument::stopProcessing()
{
    threadSetupPending_.store(false);
    return GetProcessingLocks().HostStoppedProcessing();
}

bool BInstrument::setProcessMode(int32_t mode, int32_t, int32_t)
{
    processingModeRequest_ = mode == 1;
    // Offline the render waits for the disk: a streamed page is read when a
    // voice needs it, never missed because the render ran ahead of real time.
    GetRenderState().synchronousStreamingRequest.store(processingModeRequest_, std::memory_order_relaxed);
    return processingModeRequest_;
}

bool BInstrument::getOutputBusInfo(int32_t bus, OV::AB::BusInfo& info)
{
    LoadDefaultOutputConfiguration(kOutputConfigurationFile);
    const OutputBusInfo output = GetOutputBusInfo(bus);
    info.layout = LayoutForOutputChannels(output.channels);
    info.name = FirstCharacters(output.name, size_t(std::max(info.maxNameLength, 32)));
    return output.active;
}

bool BInstrument::describeOutputChannel(int32_t channel, std::string& name)
{
    name.clear();
    // The first output channel the channel map sends there names it.
    const BOutputConfiguration& outputs = GetRack()->GetOutputConfiguration();
    int32_t first = 0;
    for (int32_t o = 0; o < outputs.GetUsedOutputCount(); ++o) {
        const BOutputConfiguration::OutputPartition& output = outputs.partitions[o];
        for (int32_t k = 0; k < output.numChannels && first + k < BOutputConfiguration::kOutputCount; ++k) {
            if (BOutputConfiguration::HeardOn(outputs.channelMap[first + k], deviceOutputs_) == channel) {
                name = OutputChannelName(output, k);
                return true;
            }
        }
        first += output.numChannels;
    }
    return false;
}

void BInstrument::deviceOutputsChanged(int32_t count)
{
    deviceOutputs_ = std::clamp(count, 0, BOutputConfiguration::kOutputCount);
    GetRenderState().deviceOutputs.store(deviceOutputs_, std::memory_order_relaxed);
}

std::string BInstrument::GuardedProgramName(int32_t programIndex)
{
    if (programIndex < 0)
        return std::string();
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    const BProgram* program = GetProgram(programIndex);
    return program != nullptr ? program->name : std::string();
}

std::string BInstrument::GuardedDynamicParameterName(int32_t programIndex, int32_t entry)
{
    if (programIndex < 0)
        return std::string();
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    const BProgram* program = GetProgram(programIndex);
    if (program == nullptr || entry < 0 || size_t(entry) >= program->dynamicParameterNames.size())
        return std::string();
    return program->dynamicParameterNames[size_t(entry)];
}

void BInstrument::getProgramName(int32_t index, std::string& name)
{
    if (index == -1)
        index = 0;
    const BProgram* program = index >= 0 && index < BBank::kProgramsPerSlot ? GetRack()->GetSlot(0)->GetProgram(index)
                                                                           : nullptr;
    name = program != nullptr ? GuardedProgramName(index) : kProductName;
}

bool BInstrument::getMidiPortNames(std::map<int32_t, std::string>& names, bool outputs)
{
    if (outputs)
        return false;
    static constexpr const char* kPortNames[] = {"Port A", "Port B", "Port C", "Port D"};
    for (int32_t port = 0; port < 4; ++port)
        names[port] = kPortNames[port];
    return true;
}

bool BInstrument::saveState(OV::GP::Stream& stream)
{
    if (useStateCache_)
        return !stateCache_.empty() && stream.writeBytes(stateCache_.data(), stateCache_.size()) == stateCache_.size();
    GlobalBusyScope busy;
    // Written whole first: the host's stream gets all of it or nothing, at its
    // own position.
    OV::GP::MemoryStream bytes;
    if (!OpenScratchStream(bytes) || !WriteSoundContainer(bytes) || !CopyWrittenBytes(bytes, stream))
        return false;
    if (keepStateCache_)
        stateCache_.assign(bytes.memory().data(), bytes.memory().data() + bytes.memory().tell());
    return true;
}

bool BInstrument::loadState(OV::GP::Stream& stream)
{
    stateLoading_ = true;
    stateLoaded_ = false;
    const int64_t start = stream.storage() != nullptr ? stream.storage()->tell() : -1;
    const bool loaded = LoadStateOnGuiThread(stream);
    if (loaded && keepStateCache_)
        RefreshStateCache(stream, start);
    refreshPending_ = true;
    stateLoaded_ = true;
    return loaded;
}

bool BInstrument::RestoreState(OV::GP::Stream& stream)
{
    // Without the front end's dialogs the state is read quietly and a
    // failure keeps the multi; with them it is recalled in a project's words.
    OV::GP::IStorage* storage = stream.storage();
    if (GetEngineDialogs() == nullptr || storage == nullptr)
        return LoadMultiFromStream(stream);
    const int64_t start = storage->tell();
    uint8_t head[16] = {};
    const uint64_t got = stream.readBytes(head, sizeof head);
    storage->seekImpl(start, OV::GP::kSeekBegin);
    const uint32_t tag = head[12] | uint32_t(head[13]) << 8 | uint32_t(head[14]) << 16 | uint32_t(head[15]) << 24;
    if (got == sizeof head && tag == OV::SOUND::kItemTag)
        return RecallProjectRepository(stream, false);
    // An older form is read whole from memory; it tells its own failures.
    std::vector<uint8_t> bytes;
    uint8_t chunk[64 * 1024];
    for (uint64_t n; (n = stream.readBytes(chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return LoadMultiFromMemory(bytes.data(), bytes.size());
}

bool BInstrument::LoadStateOnGuiThread(OV::GP::Stream& stream)
{
    using OV::UIA::InvokeInGuiThread;
    // Without a UI thread (a host that runs none) the caller loads.
    if (!InvokeInGuiThread::isGuiThread() && InvokeInGuiThread::instance() == nullptr)
        return RestoreState(stream);

    // Shared with the job, which may outlive this call when it never ran.
    struct Job {
        std::mutex lock;
        bool started = false;
        bool abandoned = false;
        bool loaded = false;
        platform::ManualResetEvent done;
    };
    auto job = std::make_shared<Job>();
    InvokeInGuiThread::Invoke(
        [this, &stream, job] {
            {
                std::lock_guard<std::mutex> guard(job->lock);
                if (job->abandoned)
                    return;
                job->started = true;
            }
            job->loaded = RestoreState(stream);
            job->done.set();
        },
        true);
    if (!job->done.waitFor(stateLoadTimeout_)) {
        std::unique_lock<std::mutex> guard(job->lock);
        if (!job->started) {
            // It never ran: it never will, and the multi is as it was.
            job->abandoned = true;
            std::fprintf(stderr, "rack: the UI thread did not load the state within %lld ms\n",
                         static_cast<long long>(stateLoadTimeout_.count()));
            return false;
        }
        // Running: it reads the host's stream and this rack, so it is waited for.
        guard.unlock();
        job->done.wait();
    }
    return job->loaded;
}

void BInstrument::RefreshStateCache(OV::GP::Stream& stream, int64_t from)
{
    OV::GP::IStorage* storage = stream.storage();
    const int64_t end = storage != nullptr ? storage->tell() : -1;
    if (from < 0 || end < from)
        return;
    std::vector<uint8_t> bytes(size_t(end - from));
    storage->seek(from, OV::GP::kSeekBegin);
    if (stream.readBytes(bytes.data(), bytes.size()) == bytes.size())
        stateCache_ = std::move(bytes);
    storage->seek(end, OV::GP::kSeekBegin);
}

int32_t BInstrument::saveContainerState(OV::GP::Stream& stream)
{
    // The sole instrument stays the one found until it is written.
    BProcessingLocks::SlotGuard everySlot(GetProcessingLocks(), -1);
    const int32_t programIndex = GetRack()->FindSingleInstrument();
    if (programIndex < 0)
        return kPresetFailed;
    BOVSRepository repository;
    if (!BuildInstrumentRepository(programIndex, repository))
        return kPresetFailed;
    // A container that does not check, or a write that failed, is no preset.
    if (!OV::SOUND::isOk(SER::ValidatePatchRepository(repository)))
        return kPresetFailed;
    return repository.Write(stream) ? kPresetDone : kPresetFailed;
}

int32_t BInstrument::loadContainerState(OV::GP::Stream& stream)
{
    stateLoading_ = true;
    BOVSRepository repository;
    BinPatchHeader header;
    if (!repository.Read(stream) || !OV::SOUND::isOk(SER::ValidatePatchRepository(repository, &header)))
        return kPresetFailed;
    if (header.GetU16(BinPatchHeader::kOffsetKind) != kHeaderKindInstrument)
        return kPresetWrongKind;
    const int32_t loaded = LoadFromRepository(repository);
    refreshPending_ = true;
    return loaded == 0 ? kPresetDone : loaded == 1 ? kPresetLoadedSecondOutcome : kPresetFailed;
}

int32_t BInstrument::savePreset(OV::GP::Stream& stream)
{
    // The header and the container go to the host's stream together or not at all.
    OV::GP::MemoryStream bytes;
    if (!OpenScratchStream(bytes))
        return kPresetFailed;
    bytes.writeUInt32(kPresetStreamTag);
    bytes.writeUInt32(kPresetStreamVersion);
    const int32_t result = saveContainerState(bytes);
    if (result != kPresetDone)
        return result;
    return CopyWrittenBytes(bytes, stream) ? kPresetDone : kPresetFailed;
}

int32_t BInstrument::loadPreset(OV::GP::Stream& stream)
{
    stream.readUInt32(); // the host's tag
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != kPresetStreamVersion)
        return kPresetWrongKind;
    return loadContainerState(stream);
}

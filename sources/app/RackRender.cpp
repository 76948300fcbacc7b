/*
 * Plays a list of timed messages into a freshly built host and rack and hands the output on buffer
 * by buffer. RenderRack changes the shared settings for its own duration, opens the host, loads
 * the instrument at one rate and may switch to another before playing. Each pass of its loop posts
 * the messages that fall into the buffer, renders it, interleaves the channels and calls the sink.
 * Dropped messages and failed voices are looked for once the loop is done.
 */
#include "app/RackRender.h"

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "app/BApp.h"
#include "ab/IInstrument.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "platform/FloatingPointMode.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The settings a render changes, back as they were afterwards.
class RenderSettingsScope {
public:
    // The old values are read in the initialiser list, before the body changes anything. settings_
    // must stay the first member, as the others are read through it. Without allChannels the
    // channel assignment keeps its present value.
    RenderSettingsScope(int32_t threads, bool allChannels)
        : settings_(BAppSettings::Get()), background_(settings_.loadSamplesInBackground),
          threads_(settings_.GetProcessingThreadCount()), assignment_(settings_.midiChannelAssignment)
    {
        settings_.midiChannelAssignment = allChannels ? 1 : assignment_;
        // A sample a note needs is there when the note starts, as in a render
        // that waits for its samples.
        settings_.loadSamplesInBackground = false;
        settings_.SetProcessingThreadCount(threads);
    }
    // Runs on every way out of RenderRack, so a failed load or a refusing sink also puts the
    // settings back.
    ~RenderSettingsScope()
    {
        settings_.loadSamplesInBackground = background_;
        settings_.SetProcessingThreadCount(threads_);
        settings_.midiChannelAssignment = assignment_;
    }
    RenderSettingsScope(const RenderSettingsScope&) = delete;
    RenderSettingsScope& operator=(const RenderSettingsScope&) = delete;

private:
    BAppSettings& settings_;
    const bool background_;
    const int32_t threads_;
    const int32_t assignment_;
};

// Rounds to the nearest frame, and times before 0 count as 0: 0.5 seconds at 44100 is frame 22050.
uint64_t FrameOf(double seconds, uint32_t rate) { return uint64_t(std::llround(std::max(seconds, 0.0) * rate)); }

} // namespace

bool RenderRack(const RackRenderRequest& request, const RenderSink& sink, std::string& error)
{
    // A buffer length of 0 would keep the render loop from ever advancing, and a play rate of 0
    // would put every message on frame 0.
    if (request.bufferFrames == 0 || request.loadRate == 0 || request.playRate == 0) {
        error = "rates and the buffer length must not be 0";
        return false;
    }
    // Declared before the host and so destroyed after it: the host is built, used and taken down
    // under the render's settings.
    RenderSettingsScope settings(request.threads, request.allChannels);
    auto host = std::make_unique<OV::AB::InterfaceBase>(0, BApp::kOutputChannels);
    BProgramInstrument& rack = AttachNewInstrument(*host);
    if (!rack.PrepareToPlay(BApp::kVoiceCapacity, BApp::kOutputChannels) || !host->open()) {
        error = "the rack could not be prepared";
        return false;
    }
    // A render runs faster than real time: offline, streamed pages are read
    // as the voices need them, so what plays does not depend on the disk.
    host->setProcessMode(1, 0, 0);
    host->setDeviceSampleRate(request.loadRate);
    const int32_t loaded =
        LoadPatch(rack.Engine().GetOwnerEngine(), -1, -1,
                  BPath::FromFileSystemPath(std::filesystem::absolute(request.instrument)), true, false, false, false,
                  false, nullptr);
    if (loaded != kLoadOk) {
        error = "cannot load " + request.instrument.string() + " (" + std::to_string(loaded) + ")";
        return false;
    }
    if (request.playRate != request.loadRate)
        host->setDeviceSampleRate(request.playRate);

    const uint32_t rate = request.playRate;
    // Takes the last entry as the latest, so the song must be in time order.
    const double end = (request.song.empty() ? 0.0 : request.song.back().seconds) + request.tailSeconds;
    const uint64_t total = FrameOf(end, rate);
    std::vector<float> block(size_t(request.bufferFrames) * BApp::kOutputChannels);
    size_t next = 0;
    // This thread renders nothing but buffers from here on, as a device's
    // thread does: the floating-point mode is set once, not in every buffer.
    const platform::AudioThreadScope audioThread;
    for (uint64_t start = 0; start < total; start += request.bufferFrames) {
        // The last buffer may be shorter. A song ending at 2 seconds with a 1 second tail at 44100
        // has 132300 frames: 258 buffers of 512, then one of 204.
        const auto length = uint32_t(std::min<uint64_t>(request.bufferFrames, total - start));
        // `next` lives on between buffers, so a message is posted once. The first one beyond this
        // buffer ends the search, which again needs the song in time order.
        for (; next < request.song.size(); ++next) {
            const TimedMidiMessage& m = request.song[next];
            const uint64_t frame = FrameOf(m.seconds, rate);
            if (frame >= start + length)
                break;
            // The host wants the position within the buffer: with buffers of 512, frame 1000 falls
            // into the one starting at 512, at offset 488. A message on the frame just after a
            // buffer opens the next one at offset 0.
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(uint32_t(frame - start), 0, m.status, m.data1, m.data2));
        }
        if (!host->renderBuffer(length)) {
            error = "the host did not run the buffer at frame " + std::to_string(start);
            return false;
        }
        const OV::AB::AudioBlock& out = *rack.HostSide().getOutputBuses().at(0);
        for (uint32_t c = 0; c < uint32_t(BApp::kOutputChannels); ++c) {
            // Sample i of channel c goes to i * kOutputChannels + c, so with two channels sample 3
            // of the second lands at index 7.
            const float* from = out.getChannel(c);
            float* to = block.data() + c;
            for (uint32_t i = 0; i < length; ++i)
                to[size_t(i) * BApp::kOutputChannels] = from[i];
        }
        // Only this buffer's length is passed on, since after a short last buffer the rest of the
        // block still holds older samples.
        if (!sink(block.data(), size_t(length) * BApp::kOutputChannels)) {
            error = "the render's output could not be taken at frame " + std::to_string(start);
            return false;
        }
    }
    // By now the sink has received the whole output, so a caller that gets false from here on has
    // to throw away what it took.
    if (host->getDroppedEventCount() != 0) {
        error = "the host dropped " + std::to_string(host->getDroppedEventCount()) + " messages";
        return false;
    }
    // A render with a note missing is no render of the song.
    if (const uint32_t failed = rack.GetVoiceRenderFailures(false); failed != 0) {
        error = std::to_string(failed) + " voices failed to render";
        return false;
    }
    return true;
}

bool RenderRack(const RackRenderRequest& request, std::vector<float>& frames, std::string& error)
{
    // Emptied first, so the result holds this render alone. When the render fails, the buffers
    // taken up to then remain in it.
    frames.clear();
    return RenderRack(
        request,
        [&frames](const float* samples, size_t count) {
            frames.insert(frames.end(), samples, samples + count);
            return true;
        },
        error);
}

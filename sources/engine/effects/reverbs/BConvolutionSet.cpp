/*
 * Turns an impulse response file into everything one render needs, then runs blocks of audio
 * through it. Build reads and checks the file, chooses a processing rate, shapes the response at
 * that rate, measures its gain and hands the rows to one holder per channel pair. Process brings a
 * block down to the processing rate if it differs from the engine's, convolves pair by pair,
 * applies the gain and converts back up. The row buffers are allocated once in Build and reused by
 * each Process call, so one set cannot serve two renders at once.
 */
#include "engine/effects/reverbs/BConvolutionSet.h"

#include "engine/effects/reverbs/BImpulsePreparation.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

constexpr float kDivisors[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f};

// Goes by the extension alone, not the contents. Whatever is not listed falls to type 0, the one
// readResponse also checks for a cut data chunk.
int32_t sampleTypeOf(const BPath& path)
{
    const std::string extension = path.GetExtensionUpper();
    if (extension == "AIF" || extension == "AIFF" || extension == "AIFC")
        return 1;
    if (extension == "SND" || extension == "AU")
        return 4;
    return 0;
}

// A WAV data chunk that announces more bytes than the file holds: the
// reader would take what is left of it as the whole response.
bool wavDataCutShort(BFile& file, const BSampleInfo& info)
{
    // The four bytes just before the samples hold the chunk's size, low byte first. With data at
    // 44 in a file of 1044 bytes, an announced 1200 exceeds the 1000 left and counts as cut short.
    // An offset below 8 leaves no room for a chunk header, and a failed seek or read is answered
    // the same way.
    uint8_t size[4] = {};
    if (info.dataOffset < 8 || file.Seek(info.dataOffset - 4, kFileSeekBegin) != 0 || file.Read(size, 4) != 4)
        return true;
    const uint32_t announced = OV::GP::loadLE32(size);
    // Compared as signed 64-bit values, so a data offset past the end of the file gives a negative
    // remainder instead of wrapping to a huge one.
    return int64_t{announced} > static_cast<int64_t>(file.GetSize()) - info.dataOffset;
}

struct FileResponse {
    float rate = 0.0f;
    int64_t frames = 0;
    int32_t channels = 0;
    std::vector<float> interleaved;
};

// The whole file or the reason it cannot serve as a response.
bool readResponse(const BPath& path, float engineRate, FileResponse& out, std::string& message)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) {
        message = "cannot open the impulse response " + path.ToString();
        return false;
    }
    BSampleInfo info;
    if (ReadSampleFileInfo(info, file, sampleTypeOf(path), nullptr) != kSampleLoaded) {
        message = "the impulse response " + path.ToString() + " is no readable sample file";
        return false;
    }
    // The build allocates in proportion to frames and rate ratio: a header
    // with rate 0 or more frames than the convolvers take is refused.
    const double stretch = info.sampleRate > 0 ? std::max(double(engineRate) / info.sampleRate, 1.0) : 0.0;
    // A 24000 Hz file in a 48000 Hz engine has a stretch of 2, so it is refused above 67108864 /
    // 3.2 = 20971520 frames. A file faster than the engine counts with stretch 1. The product is
    // formed in double, where a huge frame count cannot overflow.
    if (info.sampleRate <= 0 || info.channelCount < 1 || info.frameCount < 1 ||
        double(info.frameCount) * stretch * 1.6 > double(BConvolutionSet::kMaxFrames)) {
        message = "the impulse response " + path.ToString() + " has no usable rate, length or channels";
        return false;
    }
    if (sampleTypeOf(path) == 0 && wavDataCutShort(file, info)) {
        message = "the impulse response " + path.ToString() + " is truncated";
        return false;
    }
    out.rate = static_cast<float>(info.sampleRate);
    out.frames = info.frameCount;
    out.channels = info.channelCount;
    out.interleaved.assign(static_cast<size_t>(out.frames * out.channels), 0.0f);
    int64_t read = 0;
    // A short read is refused as well: the buffer starts as zeros, and the missing tail would
    // otherwise pass for silence.
    if (ReadSampleFramesAsFloat(info, file, out.interleaved.data(), out.frames, &read) != kSampleLoaded ||
        read < out.frames) {
        message = "the impulse response " + path.ToString() + " is truncated";
        return false;
    }
    return true;
}

// The prepared channels, in the order and with the values the preparation
// takes them.
std::vector<std::vector<float>> preparedResponse(const FileResponse& file, int32_t channelCount, float processingRate,
                                                 const BConvolutionSettings& s, float& fractionReadBack)
{
    // Sized up front and not resized later, so the row pointers collected below stay valid while
    // prep uses them.
    std::vector<std::vector<float>> rows(static_cast<size_t>(channelCount));
    std::vector<const float*> pointers;
    for (int32_t i = 0; i < channelCount; ++i) {
        auto& row = rows[static_cast<size_t>(i)];
        // Each row holds one zero more than the file has frames; SetResponse is still told the
        // plain frame count.
        row.assign(static_cast<size_t>(file.frames + 1), 0.0f);
        // Wraps over the file's channels: a stereo file feeds four rows as 0, 1, 0, 1, while a
        // file of six channels asked for two gives its first two.
        const int32_t source = i % file.channels;
        for (int64_t f = 0; f < file.frames; ++f)
            row[static_cast<size_t>(f)] = file.interleaved[static_cast<size_t>(f * file.channels + source)];
        pointers.push_back(row.data());
    }
    BImpulsePreparation prep;
    prep.Initialise(static_cast<int32_t>(s.engineRate), channelCount, 1024);
    prep.SetResponse(pointers.data(), file.frames, channelCount, file.rate);
    // The rate and the response are refreshed once before any filter is created, and both again
    // after all settings are in. Prepared is read only after that second refresh.
    prep.SetParameter(BImpulsePreparation::kProcessingRate, processingRate);
    prep.RefreshSettings();
    prep.RefreshResponse();
    const float sizes[2] = {s.earlySize, s.lateSize};
    const float lowPasses[2] = {s.earlyLowPass, s.lateLowPass};
    const float highPasses[2] = {s.earlyHighPass, s.lateHighPass};
    // Two slots per part, low pass then high pass: 0 and 1 for the early part, 2 and 3 for the
    // late part.
    int32_t filters[4];
    for (int32_t part = 0; part < 2; ++part) {
        filters[2 * part] = prep.CreateFilter(BImpulsePreparation::kLowPass, part);
        filters[2 * part + 1] = prep.CreateFilter(BImpulsePreparation::kHighPass, part);
    }
    for (int32_t part = 0; part < 2; ++part) {
        prep.SetSizeRatio(sizes[part], 1.0f, part);
        prep.SetFilter(filters[2 * part], lowPasses[part], 0.0f, 1.0f);
        prep.SetFilter(filters[2 * part + 1], highPasses[part], 0.0f, 1.0f);
    }
    prep.SetParameter(BImpulsePreparation::kNormalise, s.normalise ? 1.0f : 0.0f);
    prep.SetParameter(BImpulsePreparation::kOption105, s.option105 ? 1.0f : 0.0f);
    // A negative fraction means none was set and leaves the preparation's own value, which is read
    // back below.
    if (s.lengthFraction >= 0.0f)
        prep.SetParameter(BImpulsePreparation::kLengthFraction, s.lengthFraction);
    if (s.envelopeOn)
        prep.SetEnvelope(s.envelopeLevels, s.envelopePositions);
    prep.RefreshSettings();
    prep.RefreshResponse();
    std::vector<std::vector<float>> prepared;
    for (int32_t c = 0; c < prep.PreparedChannelCount(); ++c)
        prepared.push_back(prep.Prepared(c));
    fractionReadBack = prep.GetParameter(BImpulsePreparation::kLengthFraction);
    for (int32_t f : filters)
        prep.DestroyFilter(f);
    return prepared;
}

} // namespace

// A positive divisor divides the engine rate directly and ignores the file rate; zero gives the
// whole engine rate. A negative one picks from the table, and only for files slower than the
// engine.
float BConvolutionSet::ProcessingRate(float engineRate, float fileRate, float rateDivisor)
{
    float rate = std::trunc(engineRate);
    if (rateDivisor > 0.0f)
        return std::trunc(engineRate / rateDivisor);
    if (rateDivisor < 0.0f && fileRate < rate) {
        for (size_t i = 0; i < std::size(kDivisors); ++i) {
            // Finds the first step below the file rate and takes the one before it, the lowest
            // table rate that still covers the file. At 48000 with a 22050 file, 24000 is not
            // below it but 19200 is, so the result is 24000. A file at or below an eighth of the
            // engine rate matches no step and gets the full engine rate.
            if (fileRate > rate / kDivisors[i]) {
                if (i > 0)
                    rate = std::trunc(rate / kDivisors[i - 1]);
                return rate;
            }
        }
    }
    return rate;
}

BConvolutionSet* BConvolutionSet::Build(const BPath& path, const BConvolutionSettings& s, std::string& message)
{
    // Owned here until release, so every early return and exception frees the partly built set.
    auto set = std::make_unique<BConvolutionSet>();
    const int32_t channels = std::clamp(s.channels, 1, kMaxChannels);
    set->builtChannels_ = channels;
    set->processingRate_ = std::trunc(s.engineRate);
    set->inputCopy_.assign(static_cast<size_t>(kMaxChannels) * kBlockFrames, 0.0f);
    set->silentRow_.assign(kBlockFrames, 0.0f);
    set->spareRow_.assign(kBlockFrames, 0.0f);
    // Written as a negation so that a NaN rate also ends here, with a set that plays silence.
    if (path.IsEmpty() || !(s.engineRate > 0.0f))
        return set.release();
    try {
        FileResponse file;
        if (!readResponse(path, s.engineRate, file, message))
            return nullptr;
        // A mono file is prepared once and shared by all channels, and does not count as a
        // mismatch.
        const int32_t prepared = file.channels > 1 ? channels : 1;
        set->mismatch_ = file.channels > 1 && file.channels != channels;
        float fileRate = file.rate;
        // A divisor of 0 is taken as none: it would give no rate.
        const float divisor = s.rateDivisor == 0.0f ? -1.0f : s.rateDivisor;
        if (divisor > 0.0f && !s.keepFileRate)
            fileRate = std::trunc(fileRate / divisor + 0.5f);
        const float rate = ProcessingRate(s.engineRate, fileRate, divisor);
        // A large divisor can truncate the rate to 0, as 44100 / 50000 does. The rate is a divisor
        // further down, so it stops here; NaN fails the test too.
        if (!(rate >= 1.0f)) {
            message = "the processing rate for the impulse response is below 1 Hz";
            return nullptr;
        }
        set->processingRate_ = rate;
        const double engineRate = std::trunc(s.engineRate);
        // At equal rates no converters exist, and Process takes their absence as the sign to work
        // directly at the engine rate.
        if (rate != engineRate) {
            set->converters_ = std::make_unique<BRateConverterPair>(engineRate, rate, channels);
            set->converters_->Reset();
        }
        const int32_t latency = BConvolutionHolder::EffectiveLatency(s.latency);
        if (s.compensate && latency > 0) {
            // The convolvers count latency in frames at the processing rate, the line in engine
            // frames: 256 frames at 24000 become 512 at 48000.
            set->latencyLineLength_ = static_cast<int32_t>(std::trunc(engineRate / rate * latency));
            set->latencyLine_ = std::make_unique<BMultiChannelDelayBuffer>();
            set->latencyLine_->SetChannelCount(channels);
            set->latencyLine_->SetLatency(set->latencyLineLength_);
            if (!set->latencyLine_->IsUsable()) {
                message = "no memory for the convolution's latency line";
                return nullptr;
            }
        }
        std::vector<std::vector<float>> responses =
            preparedResponse(file, prepared, rate, s, set->lengthFractionReadBack_);
        file.interleaved.clear();
        // A negative pre-delay gives none.
        const auto delay = static_cast<int64_t>(std::trunc(rate * std::max(s.preDelayMs, 0.0f) * 0.001));
        // The limit is tested with the pre-delay included but before its zeros are inserted, so an
        // extreme delay is refused without allocating for it. 10 ms at 24000 Hz add 240 frames.
        const int64_t length = responses.empty() ? 0 : static_cast<int64_t>(responses[0].size()) + delay;
        if (responses.empty() || length > kMaxFrames) {
            message = "the prepared impulse response is empty or too long";
            return nullptr;
        }
        // The loudest channel sets one gain for all, which keeps the balance between channels.
        double largest = 0.0;
        for (auto& row : responses) {
            row.insert(row.begin(), static_cast<size_t>(delay), 0.0f);
            double energy = 0.0;
            for (float v : row)
                energy += double(v) * v;
            largest = std::max(largest, energy);
        }
        set->preparedChannels_ = static_cast<int32_t>(responses.size());
        set->preparedLength_ = length;
        // Sized from the first row plus the delay; the loop below relies on no row being longer
        // than that.
        set->shape_.assign(static_cast<size_t>(length), 0.0f);
        const float share = 1.0f / static_cast<float>(responses.size());
        for (const auto& row : responses)
            for (size_t i = 0; i < row.size(); ++i)
                set->shape_[i] += row[i] * share;
        // An energy of 2 gives sqrt(0.25) = 0.5. Below 0.125 the cap of 2 takes over, and below
        // 0.001 the gain stays 1, so a nearly silent response is not boosted and zero is never
        // divided by.
        set->outputGain_ = largest >= 0.001 ? static_cast<float>(std::min(std::sqrt(0.5 / largest), 2.0)) : 1.0f;
        // Five channels make the pairs 0-1 and 2-3 and a last holder with channel 4 alone. The
        // modulo wraps over the prepared rows, so a mono response lands in both rows of each pair.
        for (int32_t i = 0; i < channels; i += 2) {
            const int32_t count = i + 1 < channels ? 2 : 1;
            const float* rows[2] = {responses[static_cast<size_t>(i % set->preparedChannels_)].data(),
                                    responses[static_cast<size_t>((i + 1) % set->preparedChannels_)].data()};
            auto holder = std::make_unique<BConvolutionHolder>();
            if (!holder->SetUp(rows, count, length, latency, rate, message)) {
                message += ": " + path.ToString();
                return nullptr;
            }
            set->holders_[i / 2] = std::move(holder);
        }
    } catch (const std::exception& e) {
        // Out of memory or a convolver that refused its latency.
        message = std::string("the impulse response could not be prepared: ") + e.what();
        return nullptr;
    }
    return set.release();
}

void BConvolutionSet::Reset()
{
    for (auto& holder : holders_)
        if (holder)
            holder->Reset();
    if (converters_)
        converters_->Reset();
    // The line's samples and its counters are cleared together; otherwise audio from before the
    // reset would still come out of it.
    if (latencyLine_ && latencyLine_->IsUsable()) {
        std::fill(latencyLine_->samples, latencyLine_->samples + latencyLine_->GetSampleCount(), 0.0f);
        latencyLine_->position = 0;
        latencyLine_->validFrames = 0;
    }
}

int32_t BConvolutionSet::Process(const float* const* inputs, float* const* wet, int32_t channels, int32_t frames,
                                 bool direct, bool normalise)
{
    // The copy, silent and spare rows hold kBlockFrames each, so a longer request is cut to that.
    frames = std::clamp(frames, 0, kBlockFrames);
    // Channels beyond those the set was built for stay silent until the next build.
    for (int32_t c = builtChannels_; c < std::clamp(channels, 0, kMaxChannels); ++c)
        std::fill(wet[c], wet[c] + frames, 0.0f);
    channels = std::clamp(channels, 0, builtChannels_);
    float* source[kMaxChannels] = {};
    int32_t k = frames;
    if (converters_) {
        k = converters_->Down(inputs, frames);
        for (int32_t c = 0; c < channels; ++c)
            source[c] = converters_->Buffer(c);
    } else {
        // All inputs are copied before any wet row of these channels is written, so a wet row that
        // shares memory with an input does not disturb a later pair.
        for (int32_t c = 0; c < channels; ++c) {
            source[c] = inputCopy_.data() + static_cast<size_t>(c) * kBlockFrames;
            std::copy(inputs[c], inputs[c] + frames, source[c]);
        }
    }
    // With converters the result goes back in place, else straight to the wet rows.
    float* const* target = converters_ ? source : wet;
    for (int32_t i = 0; i < channels; i += 2) {
        const bool pair = i + 1 < channels;
        // An odd last channel is paired with silence, and its unwanted second output goes to the
        // spare row. The two rows must stay separate: output written to the silent row would
        // become input on the next block.
        const float* in[2] = {source[i], pair ? source[i + 1] : silentRow_.data()};
        float* out[2] = {target[i], pair ? target[i + 1] : spareRow_.data()};
        if (const auto& holder = holders_[i / 2])
            holder->Process(in, out, k, direct);
        else
            for (float* row : out)
                std::fill(row, row + k, 0.0f);
    }
    // Runs over k frames at the processing rate, before Up reads the same buffers, so the
    // converted output already carries the gain.
    if (normalise)
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t n = 0; n < k; ++n)
                target[c][n] *= outputGain_;
    if (converters_)
        converters_->Up(k, wet, frames);
    return k;
}

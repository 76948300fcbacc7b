/*
 * Sets up and controls a feedback-delay-network reverb with two voicings, room and hall, chosen in
 * the constructor. A parameter value is mapped to its working range and becomes the target of a
 * lane in one of two ramp banks; the lanes' current values then feed the diffusion, shelf, decay
 * and damping coefficients. recompute() cuts the glide short by snapping the lanes and rebuilding
 * those coefficients, and setParameter() calls it while the core is suspended. Delay lengths count
 * frames at the internal rate, so setSampleRate() settles that rate before anything is derived
 * from it. Changing the input count rebuilds the diffusion chains and the matrices that tap the
 * tank.
 */
#include "dsp/QuorinReverb.h"

#include <boost/math/special_functions/prime.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace OV::DSP {

namespace {

// Shared by allocate() and AlignedFree: memory from the aligned operator new[] must go back
// through the delete[] that is given the same alignment.
constexpr std::align_val_t kReverbLineAlignment{64};

// A maximum-length sequence: its cyclic autocorrelation is 31 at lag 0 and
// -1 elsewhere, which makes the circulant matrix below orthogonal.
constexpr float kFeedbackSequence[31] = {-1, -1, 1,  -1, -1, -1, 1, -1, 1, -1, 1,  1,  1,  1,  -1, 1,
                                         1,  -1, 1,  -1, -1, 1,  1, -1, -1, -1, -1, -1, 1,  1,  1};

// Added to an index into the primes in computeLineLengths(), not to a length in frames, so a step
// of 1 here moves a line to the next prime.
constexpr int32_t kPrimeOffsets[31] = {4, 3, 5, 5, 5, 5, 2, 1, 1, 1, 4, 5, 1, 5, 1, 4,
                                       3, 4, 2, 4, 1, 2, 2, 5, 4, 2, 3, 1, 3, 0, 3};

constexpr int32_t kRoomSwaps[] = {0, 1, 7, 8, 20, 21};
constexpr int32_t kHallSwaps[] = {0, 1, 6, 7};

// Diffusion stage line lengths, stage by stage.
constexpr int32_t kRoomStageLengths[4][3] = {{31, 79, 41}, {43, 73, 53}, {59, 61, 67}, {71, 47, 37}};
constexpr int32_t kHallStageLengths[4][3] = {{73, 181, 97}, {103, 179, 127}, {59, 61, 67}, {71, 47, 37}};

// Line numbers that receive a positive or a negative gain in one column of a matrix.
struct SignedLines {
    int32_t plus[5];
    int32_t minus[5];
    // Entries in use in both arrays. Tables with four leave the fifth at 0, which is itself a
    // valid line number, so loops must stop at count.
    int32_t count;
};

constexpr SignedLines kRoomInjectionLeft{{0, 2, 4, 14, 18}, {6, 10, 22, 26, 28}, 5};
constexpr SignedLines kRoomInjectionRight{{1, 3, 5, 27, 29}, {7, 11, 15, 19, 23}, 5};
constexpr SignedLines kHallInjectionLeft{{0, 2, 14, 18}, {10, 22, 26, 28}, 4};
constexpr SignedLines kHallInjectionRight{{1, 3, 27, 29}, {11, 15, 19, 23}, 4};

constexpr SignedLines kRoomTapsLeft{{0, 4, 16, 24}, {3, 8, 12, 20}, 4};
constexpr SignedLines kRoomTapsRight{{1, 5, 17, 25}, {2, 9, 13, 21}, 4};
constexpr SignedLines kHallTapsLeft{{0, 9, 17, 25}, {3, 6, 12, 20}, 4};
constexpr SignedLines kHallTapsRight{{1, 7, 13, 21}, {2, 8, 16, 24}, 4};

// Above this host rate the loop runs at the host rate divided by a whole
// factor, through the converters.
constexpr float kQuorinResampleAbove = 48000.0f;
// In frames at the internal rate, so the longest pre-delay is 0.25 s at 44100 Hz and about 0.23 s
// at 48000 Hz. It is both the size asked of the pre-delay lines and the scale of parameter 5;
// raising one use without the other would let reads pass the line.
constexpr int32_t kPreDelayRequest = 11025;

void placeSignedLines(const SignedLines& lines, float magnitudeHead, float magnitudeRest, float* column, int32_t stride)
{
    for (int32_t i = 0; i < lines.count; ++i) {
        column[lines.plus[i] * stride] = lines.plus[i] < 4 ? magnitudeHead : magnitudeRest;
        column[lines.minus[i] * stride] = -(lines.minus[i] < 4 ? magnitudeHead : magnitudeRest);
    }
}

} // namespace

void QuorinReverb::DelayLine::AlignedFree::operator()(float* p) const
{
    ::operator delete[](p, kReverbLineAlignment);
}

void QuorinReverb::DelayLine::allocate(int32_t length)
{
    // A power of two lets an index wrap with the mask instead of a division: a request for 11025
    // gives 16384 floats and mask 16383. A length of 0 or less still yields one float and mask 0.
    const uint32_t capacity = std::bit_ceil(static_cast<uint32_t>(std::max(length, 1)));
    // The new block is obtained before reset() frees the old one, so a throwing allocation leaves
    // the line as it was. The memory arrives uninitialised, hence the clear() below.
    buffer.reset(static_cast<float*>(::operator new[](capacity * sizeof(float), kReverbLineAlignment)));
    mask = capacity - 1u;
    writeIndex = 0;
    clear();
}

void QuorinReverb::DelayLine::clear()
{
    if (buffer)
        std::fill_n(buffer.get(), capacity(), 0.0f);
}

// Fills a three-state section in state-space form (A, B, C, D). With newP = 0 it is a pure delay:
// A only passes state 2 to 1 to 0, the input enters at state 2, and D is 0. With newP = 0.5 and
// newQ = 0.9, e is 0.225, pq 0.45, C[0] 0.775 and D -0.5. Flipping the sign of newP leaves e alone
// but flips pq, B[0], B[1] and D.
void QuorinReverb::DiffusionStage::configure(float newP, float newQ)
{
    p = newP;
    q = newQ;
    const float e = newP * newP * newQ;
    const float pq = newP * newQ;
    A[0][0] = -e;
    A[0][1] = 1.0f - e;
    A[0][2] = 0.0f;
    A[1][0] = -e;
    A[1][1] = -e;
    A[1][2] = 1.0f - e;
    A[2][0] = pq;
    A[2][1] = pq;
    A[2][2] = pq;
    B[0] = -newP;
    B[1] = -newP;
    B[2] = 1.0f;
    C[0] = 1.0f - e;
    D = -newP;
}

// Allocates, so it belongs to set-up and not to the audio path. Old contents are lost, and the
// states are zeroed with the lines.
void QuorinReverb::DiffusionStage::setLengths(const int32_t (&newLengths)[3])
{
    for (int r = 0; r < 3; ++r) {
        lines[r].allocate(newLengths[r]);
        lengths[r] = newLengths[r];
    }
    clear();
}

void QuorinReverb::DiffusionStage::clear()
{
    for (int r = 0; r < 3; ++r) {
        s[r] = 0.0f;
        z[r] = 0.0f;
        lines[r].clear();
    }
}

QuorinReverb::QuorinReverb(int32_t voicing)
    : controlBank(12, OV::FXPLUGIN::RampBank::SettleRule::FineZero)
    , lengthBank(32, OV::FXPLUGIN::RampBank::SettleRule::FineZero)
{
    hallMode = voicing != 0 ? 1 : 0;
    // The seeded mapped values also seed the lanes, so the core is
    // consistent before its first setSampleRate.
    controlBank.setTarget(0, 0.5f * std::sqrt(1.0f - std::pow(10.0f, -4.0f / decayTime)));
    controlBank.setTarget(1, decayTime);
    controlBank.setTarget(2, damping);
    controlBank.setTarget(3, modDepth);
    controlBank.setTarget(4, diffusion);
    controlBank.setTarget(5, preDelay);
    controlBank.setTarget(7, highCut);
    controlBank.setTarget(8, lowShelfGain);
    controlBank.setTarget(9, mix);
    controlBank.setTarget(10, width);

    const SignedLines& left = hallMode ? kHallInjectionLeft : kRoomInjectionLeft;
    const SignedLines& right = hallMode ? kHallInjectionRight : kRoomInjectionRight;
    placeSignedLines(left, 1.0f, 1.0f, inputGainsLeft, 1);
    placeSignedLines(right, 1.0f, 1.0f, inputGainsRight, 1);
    // The scale is 1/sqrt(32), and the offset cancels the sequence's correlation of -1. Entries
    // come out as about 0.1502 (15 per row) and -0.2033 (16 per row), so a row's squares sum to
    // 0.3385 + 0.6615 = 1 and different rows multiply to 0. Adding 31 keeps the index non-negative
    // when j exceeds i.
    for (int32_t i = 0; i < kTankLines; ++i)
        for (int32_t j = 0; j < kTankLines; ++j)
            feedbackMatrix[i][j] = 0.17677669f * kFeedbackSequence[(i - j + 31) % 31] - 0.02655559f;

    setNumInputs(2);
    numOutputs = 2;

    for (DelayLine& line : preDelayLines)
        line.allocate(kPreDelayRequest);

    for (int32_t j = 0; j < kTankLines; ++j)
        lineOrder[j] = j;
    const int32_t* swaps = hallMode ? kHallSwaps : kRoomSwaps;
    const int32_t swapCount = hallMode ? 4 : 6;
    for (int32_t k = 0; k < swapCount; ++k)
        std::swap(lineOrder[k], lineOrder[swaps[k]]);
    updateDecay(decayTime, damping);

    // Sized once for the largest size, so changing the size never
    // allocates; the reads reach the modulation depth and the
    // interpolation's second tap beyond a line's length.
    computeLineLengths(4.0f);
    for (int32_t j = 0; j < kTankLines; ++j)
        tankLines[j].allocate(lineLength[j] + static_cast<int32_t>(kMaxModDepth) + 2);
    // Back to the real size: the call for 4.0 above also overwrote lineLength and the lane
    // targets, and only its allocation is meant to last.
    computeLineLengths(size);
    for (int32_t j = 0; j < kTankLines; ++j)
        lineDelay[j] = static_cast<float>(lineLength[j]);
    wetNorm = 0.5f * std::sqrt(1.0f - std::pow(10.0f, -4.0f / decayTime));
    recompute();
}

void QuorinReverb::computeLineLengths(float newSize)
{
    for (int32_t j = 0; j < kTankLines; ++j) {
        const float order = static_cast<float>(lineOrder[j]);
        const float offset = 90.0f + static_cast<float>(kPrimeOffsets[j]);
        const float position = hallMode ? 736.0f * newSize * std::pow(order * 0.03125f, 1.61f) + offset
                                        : 10.0f * newSize * order + offset;
        lineLength[j] = static_cast<int32_t>(boost::math::prime(static_cast<unsigned>(position)));
        lengthBank.setTarget(static_cast<std::size_t>(j), static_cast<float>(lineLength[j]));
    }
    // The gap between the two lowest-order lines glides in its own lane; in the room at size 1 it
    // is 569 - 499 = 70 frames.
    controlBank.setTarget(6, static_cast<float>(lineLength[1] - lineLength[0]));
}

bool QuorinReverb::init()
{
    controlBank.clear();
    lengthBank.clear();
    return true;
}

void QuorinReverb::release()
{
    // Processing never reaches freed buffers: without the internal rate it
    // runs the plain loop until setSampleRate configures again.
    useInternalRate = 0;
    srcIn.release();
    srcOut.release();
    internalBuffers = {};
    internalCapacity = 0;
    admittedInputs = {};
}

// Allocates converters and buffers for the given channel count, using the rates and block size
// already stored, so those must be set first. Zero channels drops them instead.
void QuorinReverb::configureInternalRate(int32_t channels)
{
    if (channels == 0) {
        srcIn.release();
        srcOut.release();
        internalBuffers = {};
        admittedInputs = {};
        return;
    }
    const auto count = static_cast<uint32_t>(channels);
    if (!srcIn.setRates(hostRate, internalRate, count, 2) || !srcOut.setRates(internalRate, hostRate, count, 2))
        throw std::bad_alloc();
    // A call carries at most one host block; the converter owes at most one
    // frame more than the block yields.
    internalCapacity = hostBlockSize + 4;
    internalBuffers.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(internalCapacity), 0.0f);
    admittedInputs.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(hostBlockSize), 0.0f);
}

bool QuorinReverb::setSampleRate(float sampleRate, int32_t blockSize)
{
    // Written as a negated range test so that a NaN rate is refused too. Nothing has been touched
    // at this point, so a refused call leaves the earlier configuration running.
    if (!(sampleRate >= OV::AB::SampleRateConverter::kMinRate && sampleRate <= OV::AB::SampleRateConverter::kMaxRate) ||
        blockSize < 1)
        return false;
    release();
    hostRate = sampleRate;
    internalRate = sampleRate;
    hostBlockSize = blockSize;
    srcIn.reset();
    srcOut.reset();
    // The constant is 1/44100 and the cast truncates: 48000 Hz gives 1, 96000 gives 2 and 192000
    // gives 4, the last two both running the loop at 48000 Hz.
    rateFactor = std::max(1, static_cast<int32_t>(sampleRate * 2.2675737e-5f));
    if (sampleRate > kQuorinResampleAbove) {
        internalRate = sampleRate / static_cast<float>(rateFactor);
        configureInternalRate(numInputs);
        // Set only after the buffers exist: configureInternalRate() may throw, and release() has
        // already put the flag to 0.
        useInternalRate = 1;
    }
    // The block length in internal frames, kept at 1 or more: a host block of 1 at factor 2 would
    // otherwise become 0.
    const int32_t block = std::max(1, blockSize / rateFactor);

    phasor.amplitude = 1.0;
    // A rotation of 4 pi / rate per frame is two turns a second, so this is a 2 Hz oscillator
    // whatever the internal rate.
    phasor.angle = 4.0 * std::numbers::pi / static_cast<double>(internalRate);
    phasor.cosStep = std::cos(phasor.angle) * phasor.amplitude;
    phasor.sinStep = std::sin(phasor.angle) * phasor.amplitude;
    phasor.re = 1.0;
    phasor.im = 0.0;

    controlBank.setRampTime(0.05f, internalRate, block);
    lengthBank.setRampTime(0.2f, internalRate, block);

    // Sends the stored values through the mapping again to renew the lane targets; recompute()
    // then snaps to them, so a new rate starts settled instead of gliding.
    for (uint32_t i = 0; i < 9; ++i)
        setParameter(i, rawParameters[i]);
    setParameter(9, width);
    recompute();
    return true;
}

// Old audio is cleared only when the core was inactive. After requestStop() active is still 1, so
// resuming during a tail keeps it sounding.
void QuorinReverb::resume()
{
    if (active == 0)
        reset();
    recompute();
    suspended = false;
    active = 1;
}

void QuorinReverb::suspend()
{
    recompute();
    active = 0;
    holdTail = 1;
    suspended = true;
}

// Clears audio history only. Parameters, lane targets and coefficients stay, and the oscillator
// returns to phase zero.
void QuorinReverb::reset()
{
    srcIn.reset();
    srcOut.reset();
    phasor.re = 1.0;
    phasor.im = 0.0;
    std::fill_n(preDelayOut, 2, 0.0f);
    std::fill_n(chainOut, 16, 0.0f);
    std::fill_n(lineIn, 32, 0.0f);
    std::fill_n(lineOut, 32, 0.0f);
    std::fill_n(lineState, 32, 0.0f);
    std::fill_n(lineRead, 32, 0.0f);
    for (DelayLine& line : tankLines)
        line.clear();
    for (DelayLine& line : preDelayLines)
        line.clear();
    for (OutputChain& chain : outputChains) {
        for (DiffusionStage& stage : chain.stages)
            stage.clear();
        chain.shelf.clear();
        chain.lowPassState = 0.0f;
    }
}

void QuorinReverb::updateParameters()
{
    controlBank.tick();
    lengthBank.tick();
}

// Maps a 0..1 value to its working range. Parameter and lane numbers differ: lane 0 follows decay
// and lane 6 the line lengths, so parameters 6 to 9 drive lanes 7 to 10. Parameter 9 is stored
// only as width, outside the nine raw values.
void QuorinReverb::setParameter(uint32_t index, float value)
{
    if (OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value)) {
        const float x = std::clamp(value, 0.0f, 1.0f);
        if (index < 9)
            rawParameters[index] = x;
        switch (index) {
        case 0:
            // Runs exponentially from 0.5 s to about 20.2 s. The wet level falls as the decay
            // grows, from about 0.5 at the short end to about 0.30 at the long end.
            decayTime = 0.5f * std::exp(3.7f * x);
            wetNorm = 0.5f * std::sqrt(1.0f - std::pow(10.0f, -4.0f / decayTime));
            controlBank.setTarget(1, decayTime);
            controlBank.setTarget(0, wetNorm);
            break;
        case 1:
            size = 1.0f + 3.0f * x;
            computeLineLengths(size);
            break;
        case 2:
            damping = std::pow(x, 0.25f);
            controlBank.setTarget(2, damping);
            break;
        case 3:
            modDepth = kMaxModDepth * x;
            controlBank.setTarget(3, modDepth);
            break;
        case 4:
            diffusion = 0.5f * x;
            controlBank.setTarget(4, diffusion);
            break;
        case 5:
            preDelay = static_cast<float>(kPreDelayRequest) * x;
            controlBank.setTarget(5, preDelay);
            break;
        case 6:
            // Inverted: 0 leaves the cut at 21000 and 1 brings it down to 2000.
            highCut = 2000.0f + 19000.0f * (1.0f - x);
            controlBank.setTarget(7, highCut);
            break;
        case 7:
            lowShelfGain = -12.0f * x;
            controlBank.setTarget(8, lowShelfGain);
            break;
        case 8:
            mix = x;
            controlBank.setTarget(9, mix);
            break;
        default:
            width = x;
            controlBank.setTarget(10, width);
            break;
        }
    }
    if (suspended)
        recompute();
}

float QuorinReverb::getParameter(uint32_t index) const
{
    if (index < 9)
        return rawParameters[index];
    return index == 9 ? width : 0.0f;
}

void QuorinReverb::copyStateFrom(const IDSPCore4Tessaro& other)
{
    const auto* source = dynamic_cast<const QuorinReverb*>(&other);
    if (source == nullptr || source == this)
        return;
    // The lanes hold lengths of the source's voicing, which this core's tank
    // is not sized for: another voicing takes the parameters instead.
    if (source->hallMode != hallMode) {
        for (uint32_t i = 0; i < 9; ++i)
            setParameter(i, source->rawParameters[i]);
        setParameter(9, source->width);
        return;
    }
    // Copies the targets the source is heading for, not its momentary values, and none of its
    // audio history.
    for (std::size_t lane = 0; lane <= 10; ++lane)
        controlBank.setTarget(lane, source->controlBank.pending(lane));
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(kTankLines); ++lane)
        lengthBank.setTarget(lane, source->lengthBank.pending(lane));
    std::copy_n(source->rawParameters, 9, rawParameters);
    width = source->width;
}

// Measures the tail from the raw parameters, so a glide in progress does not shorten it. With
// decay and pre-delay at 0 and a 96000 Hz host: 0.5 * 48000 = 24000 internal frames, times 2 is
// 48000 host frames, or half a second.
int32_t QuorinReverb::requestStop()
{
    active = 1;
    holdTail = 0;
    // The count-down runs in host frames: the internal-rate length is scaled
    // back to the host rate.
    const float internalFrames =
        0.5f * std::exp(3.7f * rawParameters[0]) * internalRate + static_cast<float>(kPreDelayRequest) * rawParameters[5];
    tailFrames = static_cast<int32_t>(internalFrames * static_cast<float>(rateFactor));
    return tailFrames;
}

bool QuorinReverb::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    if (count == numInputs)
        return true;
    // Built aside and swapped in later, so a failed allocation here leaves the running chains
    // untouched.
    std::vector<OutputChain> chains(static_cast<std::size_t>(count));
    const auto& stageLengths = hallMode ? kHallStageLengths : kRoomStageLengths;
    for (OutputChain& chain : chains)
        for (int32_t k = 0; k < 4; ++k)
            chain.stages[k].setLengths(stageLengths[k]);
    if (useInternalRate)
        configureInternalRate(count);
    // The order matters from here: applyChainSettings() configures the chains now in place, and
    // its hall blend reads numInputs and the matrices that fillTapMatrices() has just written.
    outputChains.swap(chains);
    numInputs = count;
    fillTapMatrices(count);
    applyChainSettings();
    return true;
}

void QuorinReverb::fillTapMatrices(int32_t channels)
{
    for (auto* matrix : {outputMatrix, outputMatrixA, outputMatrixB})
        std::fill_n(&matrix[0][0], 32 * 16, 0.0f);
    if (channels > 2) {
        // Line i to channel i, in both voicings.
        for (int32_t i = 0; i < channels; ++i)
            outputMatrix[i][i] = 1.0f;
        return;
    }
    if (hallMode == 0) {
        placeSignedLines(kRoomTapsLeft, 1.0f, 1.0f, &outputMatrix[0][0], 16);
        placeSignedLines(kRoomTapsRight, 1.0f, 1.0f, &outputMatrix[0][1], 16);
        return;
    }
    // The hall leaves outputMatrix at zero here; blendHallTaps() fills it from A and B. Each
    // column has two lines below 4 and six above, so B's power is 2 * 0.2 + 6 * 1.2667 = 8, the
    // same as eight unit taps in A.
    placeSignedLines(kHallTapsLeft, 1.0f, 1.0f, &outputMatrixA[0][0], 16);
    placeSignedLines(kHallTapsRight, 1.0f, 1.0f, &outputMatrixA[0][1], 16);
    placeSignedLines(kHallTapsLeft, 0.4472136f, 1.1254629f, &outputMatrixB[0][0], 16);
    placeSignedLines(kHallTapsRight, 0.4472136f, 1.1254629f, &outputMatrixB[0][1], 16);
}

void QuorinReverb::blendHallTaps(float amount)
{
    // With more than two channels the identity routing stays.
    if (numInputs > 2)
        return;
    const float b = 2.0f * amount;
    const float a = 1.0f - 2.0f * amount;
    for (int32_t j = 0; j < 32; ++j)
        for (int32_t ch = 0; ch < numInputs; ++ch)
            outputMatrix[j][ch] = a * outputMatrixA[j][ch] + b * outputMatrixB[j][ch];
}

void QuorinReverb::applyChainSettings()
{
    const float coefficient = lowPassCoefficient(controlBank.current(7));
    for (OutputChain& chain : outputChains) {
        chain.lowPassCoefficient = coefficient;
        chain.shelf.design(kShelfFrequency, 1.0f, controlBank.current(8), StateVariableFilter::lowShelf, kDesignRate);
    }
    updateDiffusion(controlBank.current(4));
    if (hallMode)
        blendHallTaps(controlBank.current(4));
}

// Snapping comes first because the steps below read current lane values, and updateDecay() must
// precede updateLineGains(), which raises its per-sample factors to each line's length.
void QuorinReverb::recompute()
{
    controlBank.snapToPending();
    lengthBank.snapToPending();
    applyChainSettings();
    updateDecay(controlBank.current(1), controlBank.current(2));
    updateLineGains();
}

void QuorinReverb::updateDecay(float decaySeconds, float dampingAmount)
{
    // Undoes the decay mapping (0.27027026 is 1/3.7), giving 0 at 0.5 s and 1 at the longest
    // decay. Full damping thus halves the high-band time at the short end but cuts it to 5% at the
    // long end.
    const float b = std::log(2.0f * decaySeconds) * 0.27027026f;
    decayTimeHigh = decaySeconds * ((1.0f - 0.5f * dampingAmount) * (1.0f - b) + (1.0f - 0.95f * dampingAmount) * b);
    // 60 dB, as a power of ten, per sample.
    const float perSample = 3.0f / internalRate;
    decayBase = std::pow(10.0f, -perSample / decaySeconds);
    // The extra loss of the high band relative to decayBase. It does not exceed 1, because
    // decayTimeHigh is never longer than decaySeconds for damping between 0 and 1.
    decayRatioHigh = std::pow(10.0f, -perSample / decayTimeHigh + perSample / decaySeconds);
}

void QuorinReverb::updateLineGains()
{
    // The damping pole c puts the one-pole's magnitude at r on this cosine:
    // the root of (x - 1)c^2 - 2(x - k)c + (x - 1) = 0 inside the unit circle.
    const auto k = static_cast<float>(std::cos(2.0 * std::numbers::pi * kHighDecayFrequency / internalRate));
    for (int32_t j = 0; j < kTankLines; ++j) {
        const float length = lengthBank.current(static_cast<std::size_t>(j));
        const float g = std::pow(decayBase, length);
        const float r = std::pow(decayRatioHigh, length);
        const float x = 1.0f / (r * r);
        float c = 0.0f;
        // Without damping r is 1 and x is 1, where the formula would be 0/0; c stays 0 and the
        // filter passes the signal unchanged.
        if (x != 1.0f && !std::isnan(x))
            c = (std::sqrt((2.0f * x - k - 1.0f) * (1.0f - k)) - (x - k)) / (1.0f - x);
        lineDamping[j] = c;
        // The factor 1 - c cancels the one-pole's gain at DC, so low frequencies decay by exactly
        // g per pass.
        lineGain[j] = g * (1.0f - c);
    }
}

// Signs alternate from stage to stage while the size of the coefficient stays equal.
void QuorinReverb::updateDiffusion(float amount)
{
    for (OutputChain& chain : outputChains) {
        chain.stages[0].configure(-amount, 0.9f);
        chain.stages[1].configure(amount, 0.9f);
        chain.stages[2].configure(-amount, 0.9f);
        chain.stages[3].configure(amount, 0.9f);
    }
}

} // namespace OV::DSP

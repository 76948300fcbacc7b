// The reverb's per-sample network and its block framing.

#include "dsp/MatrixVectorProduct.h"
#include "dsp/QuorinReverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::DSP {

// Computes one sample per pass, in a fixed order: ramps, modulation, pre-delay, feedback, tank,
// output chains, mix. The matrix works on the previous sample's tank outputs, which lineOut still
// holds from the last pass or the last call. Needs at least one channel. process passes the same
// rows as inputs and outputs at the internal rate, so an input sample has to be read before its
// output is written.
template <bool Ramping, bool Stereo, bool Hall>
void QuorinReverb::processBlock(const float* const* inputs, float* const* outputs, int32_t frames)
{
    const int32_t channels = Stereo ? 2 : numInputs;
    const float meanScale = Stereo ? 0.5f : 1.0f / static_cast<float>(channels);
    const float* c = controlBank.currentValues();
    const float* lengths = lengthBank.currentValues();
    const ColumnMajorMatrix taps{&outputMatrix[0][0], channels, 16};
    // Every tank line is written 449 samples ahead of where line 0 (always
    // 499 samples) reads, so an injection reaches line 0 49 samples later.
    const uint32_t injectionOffset = static_cast<uint32_t>(lineLength[0] - 50);
    constexpr int32_t kStages = Hall ? 2 : 4;

    // Equal-power mix: at 0.5 sine and cosine are both about 0.707. When nothing ramps, these two
    // values hold for the whole call.
    float wet = std::sin(c[9] * 1.5707964f) * c[0];
    float dry = std::cos(c[9] * 1.5707964f);

    for (int32_t n = 0; n < frames; ++n) {
        if constexpr (Ramping) {
            controlBank.advance();
            lengthBank.advance();
            // A lane whose delta is 0 does not move in this ramp, so the coefficients derived from
            // it stay valid.
            if (controlBank.delta(7) != 0.0f) {
                const float coefficient = lowPassCoefficient(c[7]);
                for (OutputChain& chain : outputChains)
                    chain.lowPassCoefficient = coefficient;
            }
            if (controlBank.delta(8) != 0.0f)
                for (OutputChain& chain : outputChains)
                    chain.shelf.design(kShelfFrequency, 1.0f, c[8], StateVariableFilter::lowShelf, kDesignRate);
            // A coarser grid, counted from the start of the call: diffusion at n = 0, 8, 16, decay
            // and line gains at n = 0, 32, 64.
            if ((n & 7) == 0) {
                if (controlBank.delta(4) != 0.0f) {
                    updateDiffusion(c[4]);
                    if constexpr (Hall)
                        blendHallTaps(c[4]);
                }
                if ((n & 31) == 0) {
                    if (controlBank.delta(1) != 0.0f || controlBank.delta(2) != 0.0f) {
                        updateDecay(c[1], c[2]);
                        updateLineGains();
                    } else if (lengthBank.isRamping()) {
                        // The gain per pass that gives a decay time depends on the loop length, so
                        // moving lengths need new gains even with the decay settings at rest.
                        updateLineGains();
                    }
                }
            }
            wet = std::sin(c[9] * 1.5707964f) * c[0];
            dry = std::cos(c[9] * 1.5707964f);
        }

        // Turns the oscillator by one step. Both results need the old pair, so neither is stored
        // before both are computed.
        const double re = phasor.re * phasor.cosStep - phasor.im * phasor.sinStep;
        const double im = phasor.re * phasor.sinStep + phasor.im * phasor.cosStep;
        phasor.re = re;
        phasor.im = im;
        const float sinMod = static_cast<float>(im) * c[3];
        const float cosMod = static_cast<float>(re) * c[3];

        float left;
        float right;
        if constexpr (Stereo) {
            left = admittedInput(inputs[0][n]);
            right = admittedInput(inputs[1][n]);
        } else if (channels == 1) {
            // Mono feeds both pre-delay lines.
            left = admittedInput(inputs[0][n]);
            right = left;
        } else {
            float sum = 0.0f;
            for (int32_t ch = 0; ch < channels; ++ch)
                sum += admittedInput(inputs[ch][n]);
            left = sum / static_cast<float>(channels);
            right = left;
        }

        DelayLine& leftLine = preDelayLines[0];
        // Written before the read, so that a pre-delay of 0 returns this very sample.
        leftLine.buffer[leftLine.writeIndex] = left;
        preDelayOut[0] = leftLine.read(c[5] + c[6]);
        leftLine.advance();
        DelayLine& rightLine = preDelayLines[1];
        rightLine.buffer[rightLine.writeIndex] = right;
        preDelayOut[1] = rightLine.read(c[5]);
        rightLine.advance();

        std::fill_n(lineIn, 32, 0.0f);
        feedbackProduct(&feedbackMatrix[0][0], lineOut, lineIn, 1.0f);

        float injection[32];
        for (int32_t j = 0; j < 32; ++j)
            injection[j] = inputGainsLeft[j] * preDelayOut[0] + inputGainsRight[j] * preDelayOut[1];

        for (int32_t j = 1; j < kTankLines; ++j)
            lineDelay[j] = lengths[j] + ((j & 1) != 0 ? cosMod : sinMod);

        // A line read at lineDelay - 1 right after its write loops in lineDelay samples.
        int32_t readWhole[kTankLines];
        float readCoefficient[kTankLines];
        for (int32_t j = 0; j < kTankLines; ++j) {
            // For a line delay of 499 the read delay is 498: whole is 497, the fraction 1 and the
            // coefficient 0, so the read gives exactly the sample 498 back.
            readWhole[j] = DelayLine::allPassWhole(lineDelay[j] - 1.0f);
            readCoefficient[j] = DelayLine::allPassCoefficient(lineDelay[j] - 1.0f, readWhole[j]);
        }

        for (int32_t j = 0; j < kTankLines; ++j) {
            DelayLine& line = tankLines[j];
            line.buffer[line.writeIndex] = lineIn[j];
            // Added, not stored: the slot holds loop signal written injectionOffset samples ago,
            // which must survive.
            line.buffer[(line.writeIndex - injectionOffset) & line.mask] += injection[j];
            lineOut[j] = line.readAllPass(readWhole[j], readCoefficient[j], lineRead[j]);
            line.advance();
        }

        for (int32_t j = 0; j < 32; ++j) {
            // One-pole damping. The fresh read has overwritten lineOut, so the last sample's
            // result has to come from lineState. The new result goes to the output taps now and
            // into the matrix at the next sample.
            lineOut[j] = belowFloorToZero(lineGain[j] * lineOut[j] + lineDamping[j] * lineState[j]);
            lineState[j] = lineOut[j];
        }

        std::fill_n(chainOut, channels, 0.0f);
        tapProduct(taps, lineOut, chainOut, 1.0f);

        float sum = 0.0f;
        for (int32_t ch = 0; ch < channels; ++ch) {
            OutputChain& chain = outputChains[static_cast<std::size_t>(ch)];
            float y = chainOut[ch];
            for (int32_t k = 0; k < kStages; ++k)
                y = chain.stages[k].process(y);
            y = chain.shelf.process(y);
            chain.shelf.ic1 = belowFloorToZero(chain.shelf.ic1);
            chain.shelf.ic2 = belowFloorToZero(chain.shelf.ic2);
            y = belowFloorToZero((chain.lowPassState - y) * chain.lowPassCoefficient + y);
            chain.lowPassState = y;
            chainOut[ch] = y;
            sum += y;
        }

        // The mean needs the result of every chain, hence a second pass over the channels. Width 0
        // puts the mean everywhere and 1 leaves the channels as they are; 0.6 and 0.2 at width 0.5
        // become 0.5 and 0.3.
        const float mean = sum * meanScale;
        if constexpr (Stereo) {
            outputs[0][n] = ((chainOut[0] - mean) * c[10] + mean) * wet + dry * left;
            outputs[1][n] = ((chainOut[1] - mean) * c[10] + mean) * wet + dry * right;
        } else {
            for (int32_t ch = 0; ch < channels; ++ch)
                outputs[ch][n] = ((chainOut[ch] - mean) * c[10] + mean) * wet + dry * admittedInput(inputs[ch][n]);
        }
    }
}

void QuorinReverb::runBlock(const float* const* inputs, float* const* outputs, int32_t frames)
{
    const bool ramping = controlBank.isRamping() || lengthBank.isRamping();
    // One bit per template flag: a ramping stereo "Room" gives 4 + 2 + 0 = 6. A ramp in either
    // bank selects the version that advances both.
    const int index = (ramping ? 4 : 0) + (numInputs == 2 ? 2 : 0) + (hallMode != 0 ? 1 : 0);
    switch (index) {
    case 0: processBlock<false, false, false>(inputs, outputs, frames); break;
    case 1: processBlock<false, false, true>(inputs, outputs, frames); break;
    case 2: processBlock<false, true, false>(inputs, outputs, frames); break;
    case 3: processBlock<false, true, true>(inputs, outputs, frames); break;
    case 4: processBlock<true, false, false>(inputs, outputs, frames); break;
    case 5: processBlock<true, false, true>(inputs, outputs, frames); break;
    case 6: processBlock<true, true, false>(inputs, outputs, frames); break;
    default: processBlock<true, true, true>(inputs, outputs, frames); break;
    }
}

// At the host rate the network works directly on the caller's rows. At the internal rate each
// piece is copied, converted, run in place and converted back, in that order, as the converters
// carry history from piece to piece.
void QuorinReverb::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const auto frames = static_cast<int32_t>(std::min<uint32_t>(numFrames, std::numeric_limits<int32_t>::max()));
    if (numInputs == 0) {
        // No channels: nothing to read or write, and no mean to take.
    } else if (useInternalRate == 0) {
        runBlock(inputs, outputs, frames);
    } else {
        const auto channels = static_cast<uint32_t>(numInputs);
        float* internal[kMaxChannels];
        float* admitted[kMaxChannels];
        const float* hostIn[kMaxChannels];
        float* hostOut[kMaxChannels];
        for (uint32_t ch = 0; ch < channels; ++ch) {
            internal[ch] = internalBuffers.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(internalCapacity);
            admitted[ch] = admittedInputs.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(hostBlockSize);
            hostIn[ch] = admitted[ch];
        }
        // The internal buffers hold one host block: longer calls go in pieces.
        for (int32_t done = 0; done < frames;) {
            // With a block size of 512, 1200 frames run as 512, 512 and 176.
            const int32_t n = std::min(frames - done, hostBlockSize);
            for (uint32_t ch = 0; ch < channels; ++ch) {
                for (int32_t i = 0; i < n; ++i)
                    admitted[ch][i] = admittedInput(inputs[ch][done + i]);
                hostOut[ch] = outputs[ch] + done;
            }
            // The converter tells how many internal frames these n host frames give; the row
            // length bounds the count.
            const int32_t m = std::min(srcIn.outputFramesFor(n), internalCapacity);
            srcIn.process(hostIn, n, internal, m, channels);
            runBlock(internal, internal, m);
            srcOut.process(internal, m, hostOut, n, channels);
            done += n;
        }
    }
    // Host frames, also at the internal rate; stops at 0 instead of running
    // on towards overflow.
    if (holdTail == 0) {
        // A tail of 1000 with calls of 512 frames goes to 488 and then to 0, where the core stops;
        // the call that reaches 0 has still been processed in full. While holdTail is set the
        // count stands still.
        tailFrames = static_cast<int32_t>(std::max<int64_t>(int64_t{tailFrames} - frames, 0));
        if (tailFrames <= 0)
            active = 0;
    }
}

} // namespace OV::DSP

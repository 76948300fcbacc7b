/*
 * Keeps two reverb cores in the same setup and lets one of them make the sound. Lifecycle, rate
 * and channel calls go to both, as do the parameters other than the selector, while process,
 * getParameter and isRunning go to the core that selection names. Changing voicing is therefore a
 * change of index, and the unheard core costs no audio processing.
 */
#include "dsp/ReverbContainer.h"

namespace OV::DSP {

ReverbContainer::ReverbContainer()
    : cores{QuorinReverb(0), QuorinReverb(1)}
{
    numInputs = cores[0].getNumInputs();
    numOutputs = cores[0].getNumOutputs();
}

bool ReverbContainer::init()
{
    // Both results are taken before they are combined; chaining the calls with && would skip the
    // second core when the first one fails.
    const bool first = cores[0].init();
    const bool second = cores[1].init();
    return first && second;
}

void ReverbContainer::release()
{
    cores[0].release();
    cores[1].release();
}

bool ReverbContainer::setSampleRate(float sampleRate, int32_t blockSize)
{
    const bool first = cores[0].setSampleRate(sampleRate, blockSize);
    const bool second = cores[1].setSampleRate(sampleRate, blockSize);
    return first && second;
}

void ReverbContainer::resume()
{
    IDSPCore4Tessaro::resume();
    cores[0].resume();
    cores[1].resume();
}

void ReverbContainer::suspend()
{
    IDSPCore4Tessaro::suspend();
    cores[0].suspend();
    cores[1].suspend();
}

void ReverbContainer::reset()
{
    cores[0].reset();
    cores[1].reset();
}

void ReverbContainer::process(const float* const* inputs, float* const* outputs, uint32_t numFrames,
                              const void* reserved, int32_t reservedFlags)
{
    cores[selection].process(inputs, outputs, numFrames, reserved, reservedFlags);
}

void ReverbContainer::updateParameters()
{
    cores[0].updateParameters();
    cores[1].updateParameters();
}

void ReverbContainer::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    if (index == kVoicingParameter) {
        // The selector is kept here and not passed to the cores: 0.49 picks core 0 and 0.5 picks
        // core 1.
        selection = value >= 0.5f ? 1 : 0;
        return;
    }
    cores[0].setParameter(index, value);
    cores[1].setParameter(index, value);
}

float ReverbContainer::getParameter(uint32_t index) const
{
    return cores[selection].getParameter(index);
}

void ReverbContainer::copyStateFrom(const IDSPCore4Tessaro& other)
{
    const auto* source = dynamic_cast<const ReverbContainer*>(&other);
    if (source == nullptr || source == this)
        return;
    // The comparison has to come before selection is overwritten. Copying from a container with
    // the same voicing leaves the heard core's state running.
    if (source->selection != selection)
        cores[source->selection].reset();
    selection = source->selection;
    cores[0].copyStateFrom(source->cores[0]);
    cores[1].copyStateFrom(source->cores[1]);
}

int32_t ReverbContainer::requestStop()
{
    cores[0].requestStop();
    return cores[1].requestStop();
}

bool ReverbContainer::setNumInputs(int32_t count)
{
    if (count < 0 || count > QuorinReverb::kMaxChannels)
        return false;
    const bool first = cores[0].setNumInputs(count);
    const bool second = cores[1].setNumInputs(count);
    numInputs = count;
    return first && second;
}

bool ReverbContainer::setNumOutputs(int32_t count)
{
    const bool first = cores[0].setNumOutputs(count);
    const bool second = cores[1].setNumOutputs(count);
    numOutputs = count;
    return first && second;
}

} // namespace OV::DSP

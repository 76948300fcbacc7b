/*
 * Supplies the base answers an instrument gives when it does not override an operation: default
 * bus and program names, and parameters running from 0 to 1. The parameter text functions go
 * through the virtual conversions, which in turn ask getParameterInfo for the range. An override
 * of that one method therefore changes text, parsing and scaling together.
 */
#include "ab/IInstrument.h"

#include "ab/InterfaceBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace OV::AB {

IInstrument::IInstrument(InterfaceBase* owner, int32_t hostParameterCount)
    : owner_(owner), hostParameterCount_(hostParameterCount)
{
    ++liveInstruments_;
}

IInstrument::~IInstrument() { --liveInstruments_; }

bool IInstrument::setProcessMode(int32_t, int32_t, int32_t) { return false; }

namespace {

// The prefix that fits a name of at most `maxLength` characters, the bus
// number following it.
void fillDefaultBusInfo(BusInfo& info, int32_t bus, int32_t channels, bool inputs)
{
    info.layout = channels == 1 ? 1 : 2;
    info.name.clear();
    const int32_t max = info.maxNameLength;
    if (max < 1) return;
    // A limit of 3 gives "In1" for the first input bus but "O1" for the first output bus; a limit
    // of 1 leaves just the number.
    const char* prefix;
    if (inputs)
        prefix = max >= 4 ? "In " : max == 3 ? "In" : max == 2 ? "I" : "";
    else
        prefix = max >= 5 ? "Out " : max == 4 ? "Out" : max >= 2 ? "O" : "";
    info.name = prefix + std::to_string(bus + 1);
}

} // namespace

bool IInstrument::getInputBusInfo(int32_t bus, BusInfo& info)
{
    // Without an owner the channel count is 0, which yields layout 2, as any count but 1 does.
    fillDefaultBusInfo(info, bus, owner_ != nullptr ? owner_->getInputChannelCount() : 0, true);
    return true;
}

bool IInstrument::getOutputBusInfo(int32_t bus, BusInfo& info)
{
    fillDefaultBusInfo(info, bus, owner_ != nullptr ? owner_->getOutputChannelCount() : 0, false);
    return true;
}

bool IInstrument::describeOutputChannel(int32_t, std::string& name)
{
    name.clear();
    return true;
}

void IInstrument::getProgramName(int32_t, std::string& name) { name = "<empty>"; }

void IInstrument::reserved25(int32_t, std::string& name) { name = "<empty>"; }

void IInstrument::getParameterName(int32_t index, int32_t, std::string& name)
{
    name = "Param " + std::to_string(index + 1);
}

void IInstrument::getParameterInfo(int32_t index, ParameterInfo& info)
{
    // A zero length skips the name and leaves info.name as the caller had it.
    if (info.maxNameLength != 0) getParameterName(index, info.maxNameLength, info.name);
    info.unit.clear();
    info.flagA = true;
    info.minimum = 0.0f;
    info.maximum = 1.0f;
    info.defaultValue = 0.5f;
    info.stepCount = 0;
    info.flags = 0;
    info.valueA = 0;
}

bool IInstrument::getParameterText(int32_t index, double normalised, std::string& text)
{
    // The largest finite float prints as 46 characters plus a sign, so it fits.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(normalisedToPlain(index, float(normalised))));
    text = buffer;
    return true;
}

bool IInstrument::parseParameterText(int32_t index, const std::string& text, float* normalised)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text without a leading number, infinities and NaN fail and leave the result untouched;
    // trailing text is ignored, so "0.5 x" reads as 0.5.
    if (end == text.c_str() || !std::isfinite(value)) return false;
    *normalised = plainToNormalised(index, float(value));
    return true;
}

float IInstrument::normalisedToPlain(int32_t index, float value)
{
    ParameterInfo info;
    getParameterInfo(index, info);
    // Not clamped: a value outside 0 to 1 lands outside the range.
    return info.minimum + value * (info.maximum - info.minimum);
}

float IInstrument::plainToNormalised(int32_t index, float value)
{
    ParameterInfo info;
    getParameterInfo(index, info);
    // An empty range would divide by zero below. For -10 to 10, a plain 5 gives 0.75 and 15 is
    // held at 1.
    if (info.maximum == info.minimum) return 0.0f;
    return std::clamp((value - info.minimum) / (info.maximum - info.minimum), 0.0f, 1.0f);
}

} // namespace OV::AB

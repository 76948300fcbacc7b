/*
 * Gives the amp, speaker and pedal blocks their defaults and moves them to and from patch streams.
 * SetDefaults fills the knob array from the defaults of the engine parameters listed in
 * kParameterIds, then sets what lies outside the array and the revision. Read and Write mirror
 * each other: ReadBody and WriteBody each take a lambda that handles the fields in one fixed
 * order, so a change on one side needs the same change on the other. Two blocks need more than a
 * plain copy: one corrects a switch by version, the other limits a number once reading is over.
 */
#include "engine/parblocks/BParFXAmpKinds.h"

#include "engine/parblocks/BParFXStream.h"

#include <algorithm>

void BParFXGrindle::SetDefaults()
{
    // Defaults are matched to knobs by position, so values[Drive] gets the default of gd_drive.
    // The zeros from the member initialiser are only a starting state.
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXRotator::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXChimer::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    // Both switches start on, although the member initialisers leave them off, so a block that was
    // merely constructed differs from a default one.
    option577 = true;
    option578 = true;
    revision = kVersion;
}

void BParFXBounder::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option579 = true;
    option580 = true;
    revision = kVersion;
}

void BParFXMako62::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    // Covers however many switches kOptionCount declares, while Read and Write below name the five
    // indexes one by one and have to be extended by hand.
    for (bool& option : options)
        option = true;
    revision = kVersion;
}

void BParFXCrateon::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option587 = true;
    revision = kVersion;
}

void BParFXEmberline::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option588 = true;
    option589 = true;
    revision = kVersion;
}

void BParFXLynxa::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option590 = true;
    revision = kVersion;
}

void BParFXGnarlix::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option591 = true;
    revision = kVersion;
}

void BParFXHowlo::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option592 = true;
    revision = kVersion;
}

void BParFXCabinet::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    cabinetType = 0;
    revision = kVersion;
}

void BParFXCabinet::OnAfterRead(uint16_t, PatchStreamContext*)
{
    // Read takes the number as stored, so it is brought into range here: a stored 25 becomes 10,
    // and 0xFFFFFFFF, which the cast turns into -1, becomes 0.
    cabinetType = std::clamp(cabinetType, 0, kMaxCabinetType);
}

// ---------------------------------------------------------------------------
// Stream bodies: the knob values in stored order, then the switches.

using namespace parblocks::fxstream;

void BParFXGrindle::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    // The lambda fills the block handed to it as b. A plain `values` inside it would name this
    // object's array through the captured this, so the prefix matters.
    ReadBody(*this, stream, version, [&](BParFXGrindle& b) {
        ReadAllValues(stream, b.values);
    });
}

void BParFXGrindle::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
    });
}

void BParFXRotator::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXRotator& b) {
        ReadAllValues(stream, b.values);
    });
}

void BParFXRotator::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
    });
}

void BParFXBounder::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXBounder& b) {
        ReadAllValues(stream, b.values);
        // Position is all that tells the two switches apart: swapping these lines without Write
        // would exchange the settings of stored blocks.
        b.option579 = ReadSwitch(stream);
        b.option580 = ReadSwitch(stream);
    });
}

void BParFXBounder::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option579);
        WriteSwitch(stream, option580);
    });
}

void BParFXMako62::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXMako62& b) {
        ReadAllValues(stream, b.values);
        // The five switches follow the eight knob values, with the index as the stored order.
        b.options[0] = ReadSwitch(stream);
        b.options[1] = ReadSwitch(stream);
        b.options[2] = ReadSwitch(stream);
        b.options[3] = ReadSwitch(stream);
        b.options[4] = ReadSwitch(stream);
    });
}

void BParFXMako62::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, options[0]);
        WriteSwitch(stream, options[1]);
        WriteSwitch(stream, options[2]);
        WriteSwitch(stream, options[3]);
        WriteSwitch(stream, options[4]);
    });
}

void BParFXCrateon::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXCrateon& b) {
        ReadAllValues(stream, b.values);
        b.option587 = ReadSwitch(stream);
    });
}

void BParFXCrateon::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option587);
    });
}

void BParFXEmberline::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXEmberline& b) {
        ReadAllValues(stream, b.values);
        b.option588 = ReadSwitch(stream);
        b.option589 = ReadSwitch(stream);
    });
}

void BParFXEmberline::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option588);
        WriteSwitch(stream, option589);
    });
}

void BParFXLynxa::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXLynxa& b) {
        ReadAllValues(stream, b.values);
        b.option590 = ReadSwitch(stream);
    });
}

void BParFXLynxa::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option590);
    });
}

void BParFXGnarlix::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXGnarlix& b) {
        ReadAllValues(stream, b.values);
        b.option591 = ReadSwitch(stream);
    });
}

void BParFXGnarlix::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option591);
    });
}

void BParFXHowlo::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXHowlo& b) {
        ReadAllValues(stream, b.values);
        // One knob and this switch make up the whole body.
        b.option592 = ReadSwitch(stream);
    });
}

void BParFXHowlo::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option592);
    });
}

void BParFXChimer::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXChimer& b) {
        ReadAllValues(stream, b.values);
        b.option577 = ReadSwitch(stream);
        // Read into a local for both cases, so that the stream moves on equally whatever the
        // version. A stored true gives false in a version 80 stream and true in a later one.
        const bool second = ReadSwitch(stream);
        // The first version stored the second switch inverted.
        b.option578 = version == 80 ? !second : second;
    });
}

void BParFXChimer::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        WriteSwitch(stream, option577);
        // Stored as it is, which fits a version other than 80 only: under that number Read would
        // turn a switch that is on to off.
        WriteSwitch(stream, option578);
    });
}

void BParFXCabinet::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXCabinet& b) {
        ReadAllValues(stream, b.values);
        // Out-of-range numbers are clamped after the read, not refused.
        b.cabinetType = static_cast<int32_t>(stream.readUInt32());
    });
}

void BParFXCabinet::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteAllValues(stream, values);
        // Pairs with the raw 32-bit read above, so the type takes four bytes in the stream
        // whatever its value.
        stream.writeUInt32(static_cast<uint32_t>(cabinetType));
    });
}

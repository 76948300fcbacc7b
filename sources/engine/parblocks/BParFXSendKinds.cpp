#include "engine/parblocks/BParFXSendKinds.h"

#include "engine/parblocks/BNoteValueStream.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXStream.h"
#include "engine/patch/BProgram.h"
#include "formats/serialization/PatchStreamContext.h"

#include <algorithm>

void BParFXDelay::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    timeSync.Reset();
    revision = kVersion;
}

void BParFXChorus::SetDefaults()
{
    delayTime = 20.0f;
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXFlanger::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXPhaser::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    speedSync.Reset();
    revision = kVersion;
}

void BParFXGainer::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

void BParFXQuorinReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    mode = 0;
    revision = kVersion;
}

void BParFXQuorinReverb::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 1);
}

void BParFXPlateReverb::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    revision = kVersion;
}

BParFXEchoraDelay::BParFXEchoraDelay() : option647(true), timeSync(0.0f, 4000.0f)
{
    SetDefaults();
}

void BParFXEchoraDelay::SetDefaults()
{
    ResetParameterValues(values, kParameterIds);
    option644 = true;
    option645 = false;
    option646 = false;
    timeSync.Reset();
    mode = 0;
    revision = kVersion;
}

void BParFXEchoraDelay::ValidateForWrite() const
{
    CheckEnumRange(mode, 0, 4);
}

void BParFXIRC::SetDefaults()
{
    impulseResponse.Clear();
    pathFlag = false;
    option654 = -1.0f;
    option655 = 0;
    ResetParameterValues(values, kParameterIds);
    option650 = -1.0f;
    option649 = false;
    option652 = true;
    option656 = true;
    option651 = true;
    option653 = false;
    static constexpr float kLevels[kEnvelopePoints] = {
        0.0f, -40.0f, -60.0f, -70.0f, -75.0f, -77.5f, -78.75f, -79.375f};
    for (int32_t i = 0; i < kEnvelopePoints; ++i)
    {
        envelopePositions[i] = static_cast<float>(i) / 7.0f;
        envelopeLevels[i] = kLevels[i];
    }
    extraValue = 0;
    revision = kVersion;
}

void BParFXIRC::OnAfterRead(uint16_t, PatchStreamContext* context)
{
    option655 = std::clamp(option655, 0, kMaxOption655);
    // A preset or snapshot replaces the effect of a running program, which
    // needs its impulse response now; a whole instrument loads it when its
    // effects are built.
    if (context != nullptr && context->presetFlag)
    {
        if (BProgram* program = BParFX::ProgramBeingRead(context))
            program->LoadImpulseResponse(*this);
    }
}

void BParFXIRC::SetImpulseResponse(const BPath& path, bool relativeToInstrument)
{
    impulseResponse = path;
    alternativePath.Clear();
    pathFlag = relativeToInstrument;
}

BPath BParFXIRC::RelativeToFolder(const BPath& path, const BPath& folder)
{
    if (path.IsEmpty() || folder.IsEmpty() || path.GetElementCount() <= folder.GetElementCount() ||
        !path.StartsWith(folder, true))
        return BPath();
    BPath relative;
    relative.AddElement(std::string_view(), kPathFactory);
    if (!relative.Append(path.DropLeadingElements(folder.GetElementCount())))
        return BPath();
    return relative;
}

// ---------------------------------------------------------------------------
// Stream bodies

using namespace parblocks::fxstream;

namespace {

// The first version stored the note value as its bare unit.
template <class Note>
void ReadSyncNote(OV::GP::Stream& stream, uint16_t version, Note& note, PatchStreamContext* context)
{
    if (version == 80)
        SER::ReadBareNoteValue(stream, note, context);
    else
        SER::ReadNoteValue(stream, note, context);
}

// The impulse response is a reference into the context's program-file table;
// without a context no reference can be stored, and only "none" reads back.
void WriteImpulseResponseRef(OV::GP::Stream& stream, const BParFXIRC& block, PatchStreamContext* context)
{
    if (context == nullptr)
    {
        stream.writeInt32(-1);
        return;
    }
    const int32_t flag = block.pathFlag ? 1 : 0;
    // Responses that come with the application are stored relative to its
    // common-files folder, so that the instrument finds them on any machine.
    const BPath common = BParFXIRC::RelativeToFolder(block.impulseResponse, context->GetCommonFilesFolder());
    if (!common.IsEmpty())
    {
        context->AddProgramFileUnchanged(stream, common, flag);
        return;
    }
    const BPath& path = block.alternativePath.IsEmpty() ? block.impulseResponse : block.alternativePath;
    context->AddProgramFile(stream, path, flag);
}

void ReadImpulseResponseRef(OV::GP::Stream& stream, BParFXIRC& block, PatchStreamContext* context)
{
    if (context == nullptr)
    {
        if (stream.readInt32() >= 0)
            throw SER::BWrongValue();
        block.impulseResponse.Clear();
        block.pathFlag = false;
        return;
    }
    int32_t flag = 0;
    context->ReadProgramFileRef(stream, block.impulseResponse, flag);
    block.pathFlag = flag == 1;
}

} // namespace

void BParFXDelay::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXDelay& b) {
        ReadValues(stream, b.values, {Time, Feedback, Pan, Damping});
        ReadSyncNote(stream, version, b.timeSync, context);
    });
}

void BParFXDelay::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {Time, Feedback, Pan, Damping});
        SER::WriteNoteValue(stream, timeSync, context);
    });
}

void BParFXChorus::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXChorus& b) {
        ReadValues(stream, b.values, {Depth, Speed, Phase});
        ReadSyncNote(stream, version, b.speedSync, context);
    });
}

void BParFXChorus::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {Depth, Speed, Phase});
        SER::WriteNoteValue(stream, speedSync, context);
    });
}

void BParFXFlanger::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXFlanger& b) {
        ReadValues(stream, b.values, {Depth, Feedback, Speed, Phase, Color});
        ReadSyncNote(stream, version, b.speedSync, context);
    });
}

void BParFXFlanger::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {Depth, Feedback, Speed, Phase, Color});
        SER::WriteNoteValue(stream, speedSync, context);
    });
}

void BParFXPhaser::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXPhaser& b) {
        ReadValues(stream, b.values, {Depth, Feedback, Speed, Phase});
        ReadSyncNote(stream, version, b.speedSync, context);
    });
}

void BParFXPhaser::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteValues(stream, values, {Depth, Feedback, Speed, Phase});
        SER::WriteNoteValue(stream, speedSync, context);
    });
}

void BParFXGainer::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXGainer& b) { ReadAllValues(stream, b.values); });
}

void BParFXGainer::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] { WriteAllValues(stream, values); });
}

void BParFXReverb::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXReverb& b) {
        ReadValues(stream, b.values, {PreDelay, Size, Stereo, Color, Damping});
    });
}

void BParFXReverb::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] { WriteValues(stream, values, {PreDelay, Size, Stereo, Color, Damping}); });
}

void BParFXQuorinReverb::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXQuorinReverb& b) {
        b.mode = ReadMode(stream, 0, 1);
        ReadAllValues(stream, b.values);
    });
}

void BParFXQuorinReverb::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] {
        WriteMode(stream, mode, 0, 1);
        WriteAllValues(stream, values);
    });
}

void BParFXPlateReverb::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    ReadBody(*this, stream, version, [&](BParFXPlateReverb& b) { ReadAllValues(stream, b.values); });
}

void BParFXPlateReverb::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    WriteBody(*this, stream, [&] { WriteAllValues(stream, values); });
}

void BParFXEchoraDelay::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXEchoraDelay& b) {
        b.mode = ReadMode(stream, 0, 4);
        ReadValues(stream, b.values, {Time, Feedback, LowCut, HighCut, Saturate, TapeAge, Flutter, Quality,
            Depth, Rate});
        b.option644 = ReadSwitch(stream);
        b.option645 = ReadSwitch(stream);
        b.option646 = ReadSwitch(stream);
        SER::ReadNoteValue(stream, b.timeSync, context);
        // The first version ends here; the diffusion values keep what they hold.
        if (version >= 17)
        {
            ReadValues(stream, b.values, {BBDType, Amount, Size, Mod});
            b.option647 = ReadSwitch(stream);
        }
    });
}

void BParFXEchoraDelay::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        WriteMode(stream, mode, 0, 4);
        WriteValues(stream, values, {Time, Feedback, LowCut, HighCut, Saturate, TapeAge, Flutter, Quality,
            Depth, Rate});
        WriteSwitch(stream, option644);
        WriteSwitch(stream, option645);
        WriteSwitch(stream, option646);
        SER::WriteNoteValue(stream, timeSync, context);
        WriteValues(stream, values, {BBDType, Amount, Size, Mod});
        WriteSwitch(stream, option647);
    });
}

void BParFXIRC::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    ReadBody(*this, stream, version, [&](BParFXIRC& b) {
        b.option654 = stream.readFloat();
        // Kept within 0..1024 after the read.
        b.option655 = static_cast<int32_t>(std::min<uint32_t>(stream.readUInt32(), kMaxOption655 + 1));
        ReadAllValues(stream, b.values);
        b.option650 = stream.readFloat();
        b.option649 = ReadSwitch(stream);
        b.option652 = ReadSwitch(stream);
        b.option656 = ReadSwitch(stream);
        b.option651 = ReadSwitch(stream);
        b.option653 = ReadSwitch(stream);
        SER::ReadFloatArray(stream, b.envelopePositions, kEnvelopePoints, context);
        SER::ReadFloatArray(stream, b.envelopeLevels, kEnvelopePoints, context);
        ReadImpulseResponseRef(stream, b, context);
    });
}

void BParFXIRC::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    WriteBody(*this, stream, [&] {
        stream.writeFloat(option654);
        stream.writeUInt32(static_cast<uint32_t>(std::clamp(option655, 0, kMaxOption655)));
        WriteAllValues(stream, values);
        stream.writeFloat(option650);
        WriteSwitch(stream, option649);
        WriteSwitch(stream, option652);
        WriteSwitch(stream, option656);
        WriteSwitch(stream, option651);
        WriteSwitch(stream, option653);
        SER::WriteFloatArray(stream, envelopePositions, kEnvelopePoints, context);
        SER::WriteFloatArray(stream, envelopeLevels, kEnvelopePoints, context);
        WriteImpulseResponseRef(stream, *this, context);
    });
}

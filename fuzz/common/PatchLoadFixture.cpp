/*
 * Gives the patch harnesses one engine to load into, check and save from. FreshEngine must run
 * first: it makes or empties the engine, puts the known instrument in slot 0 and remembers the
 * addresses of its program and group. Load and ApplyPreset write the input to a scratch file and
 * hand its path to the engine; KeepsKnownInstrument then compares slot 0 with what was remembered.
 * Save goes the other way, through a memory stream. Patches hands out one shared fixture that
 * already has its engine.
 */
#include "PatchLoadFixture.h"

#include "FuzzHarness.h"

#include "engine/core/BInstrument.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/PresetFile.h"
#include "formats/patch/SamplePoolLoader.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "memory/SampleMemory.h"

#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {
constexpr const char* kKnownName = "Known instrument";
}

PatchLoadFixture::PatchLoadFixture()
{
    folder_ = ScratchFolder("patch").string();
    InitSampleMemory();
    // No processing threads to start and stop for every input.
    BAppSettings::Get().SetProcessingThreadCount(1);
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    InstallSamplePoolLoader();
    InstallHostStateIO();
    // Questions are declined: a load asking to go on stops.
    OV::GP::setMessageBoxHandler(
        [](std::string_view, int32_t, int32_t, int32_t, const char*) { return int32_t{OV::GP::kButtonNo}; });
}

PatchLoadFixture::~PatchLoadFixture() = default;

BInstrument& PatchLoadFixture::FreshEngine()
{
    if (engine_ == nullptr)
        engine_ = std::make_unique<BInstrument>(nullptr);
    else
        engine_->EraseMulti();
    BProgram* program = engine_->GetRack()->CreateProgram(0);
    Require(program != nullptr && program->AddGroup() == 0, "the known instrument can be made");
    program->name = kKnownName;
    knownProgram_ = program;
    knownGroup_ = program->GetGroup(0);
    return *engine_;
}

BInstrument& PatchLoadFixture::SeedEngine()
{
    BInstrument& engine = FreshEngine();
    BProgram* second = engine.GetRack()->CreateProgram(1);
    // AddGroup returns the new group's index, so 0 and then 1 shows that both groups were added;
    // the && fixes the order of the calls.
    Require(second != nullptr && second->AddGroup() == 0 && second->AddGroup() == 1, "a second instrument");
    second->name = "Second";
    second->AddZone(1);
    return engine;
}

int32_t PatchLoadFixture::Load(const std::string& name, const uint8_t* data, size_t size, int32_t slot)
{
    const std::filesystem::path file = std::filesystem::path(folder_) / name;
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // LoadPatch is called.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const BPath path = BPath::FromFileSystemPath(file);
    const int32_t group = path.GetExtensionUpper() == "QZG" ? 0 : -1;
    return LoadPatch(engine_.get(), slot, group, path, true, false, false, false, false, nullptr);
}

int32_t PatchLoadFixture::ApplyPreset(const std::string& name, const uint8_t* data, size_t size, int32_t program,
                                      int32_t group, int32_t slot, int32_t kind)
{
    const std::filesystem::path file = std::filesystem::path(folder_) / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Marks every group for editing; an index without a program skips this, and the engine still
    // gets the call.
    if (BProgram* target = engine_->GetProgram(program))
        for (int32_t g = 0; g < target->GetGroupCount(); ++g)
            target->GetGroup(g)->selectedForEdit = 1;
    // The leading :: is needed, since the member of the same name hides the free function.
    return ::ApplyPreset(*engine_, BPath::FromFileSystemPath(file), program, group, slot, 0, kind);
}

bool PatchLoadFixture::KeepsKnownInstrument() const
{
    // The address is tested first, so a missing or different program is not dereferenced. An equal
    // instrument at a new address counts as lost, and beyond the name and the group no contents
    // are compared.
    BProgram* program = engine_->GetProgram(0);
    return program == knownProgram_ && program->name == kKnownName && program->GetGroupCount() == 1 &&
           program->GetGroup(0) == knownGroup_;
}

std::vector<uint8_t> PatchLoadFixture::Save(const std::string& name, int32_t container, int32_t program, int32_t group)
{
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 4096, 2.0f))
        return {};
    PatchSaverSettings s;
    s.engine = engine_.get();
    s.containerIndex = container;
    s.programIndex = program;
    s.groupIndex = group;
    s.target = BPath::FromFileSystemPath(std::filesystem::path(folder_) / name);
    // A constant time, so two saves of the same state do not differ by the clock.
    s.headerTime = 0x60000000;
    s.outputStream = &stream;
    std::string error;
    if (SavePatch(s, &error) != PatchSaver::kSaved)
        return {};
    // Copies up to the stream's position, before the stream goes out of scope and takes its memory
    // along.
    const auto* begin = stream.memory().data();
    return {begin, begin + stream.memory().tell()};
}

// Torn down at exit before the engine's process-wide tables, which are made
// with the first engine: the handler is registered after it, so it runs first.
PatchLoadFixture& Patches()
{
    static PatchLoadFixture* fixture = nullptr;
    if (fixture == nullptr) {
        fixture = new PatchLoadFixture;
        fixture->FreshEngine();
        std::atexit([] {
            delete fixture;
            // Null again after the delete, so a later call would build a new fixture instead of
            // returning a dangling one.
            fixture = nullptr;
        });
    }
    return *fixture;
}

} // namespace fuzz

#include "PatchLoadFixture.h"

#include "FuzzHarness.h"

#include "engine/core/BInstrument.h"
#include "engine/memory/SampleMemory.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fuzz {

namespace {
constexpr const char* kKnownName = "Known instrument";
}

PatchLoadFixture::PatchLoadFixture()
{
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    folder_ = (base / ("tessaro-fuzz-patch-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    InitSampleMemory();
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    InstallSamplePoolLoader();
    // Questions are declined: a load asking to go on stops.
    OV::GP::setMessageBoxHandler(
        [](std::string_view, int32_t, int32_t, int32_t, const char*) { return int32_t{OV::GP::kButtonNo}; });
}

PatchLoadFixture::~PatchLoadFixture() = default;

BInstrument& PatchLoadFixture::FreshEngine()
{
    engine_.reset();
    engine_ = std::make_unique<BInstrument>(nullptr);
    BProgram* program = engine_->GetRack()->CreateProgram(0);
    Require(program != nullptr && program->AddGroup() == 0, "the known instrument can be made");
    program->name = kKnownName;
    knownProgram_ = program;
    return *engine_;
}

int32_t PatchLoadFixture::Load(const std::string& name, const uint8_t* data, size_t size, int32_t slot)
{
    const std::filesystem::path file = std::filesystem::path(folder_) / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return LoadPatch(engine_.get(), slot, 0, BPath::FromFileSystemPath(file), true, false, false, false, false,
                     nullptr);
}

bool PatchLoadFixture::KeepsKnownInstrument() const
{
    BProgram* program = engine_->GetProgram(0);
    return program == knownProgram_ && program->name == kKnownName && program->GetGroupCount() == 1;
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
    s.headerTime = 0x60000000;
    s.outputStream = &stream;
    std::string error;
    if (SavePatch(s, &error) != PatchSaver::kSaved)
        return {};
    const auto* begin = stream.memory().data();
    return {begin, begin + stream.memory().tell()};
}

// Kept to the end of the process: the engine must not outlive the engine's own
// process-wide tables, which go first at exit. Only the folder is removed.
PatchLoadFixture& Patches()
{
    static PatchLoadFixture* fixture = [] {
        auto* made = new PatchLoadFixture;
        static const std::string folder = made->Folder();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return made;
    }();
    return *fixture;
}

} // namespace fuzz

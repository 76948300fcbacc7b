#pragma once
// What the patch harnesses share: an engine process set up as the program
// does it, files under a memory-backed folder, an instrument in slot 0 that a
// failed load must leave, and the project's own saver.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BInstrument;

namespace fuzz {

class PatchLoadFixture {
public:
    PatchLoadFixture();
    ~PatchLoadFixture();

    // An emptied rack with the known instrument in slot 0.
    BInstrument& FreshEngine();
    // The rack the seeds are saved from: the known instrument and, at program
    // index 1, one of two groups and a zone.
    BInstrument& SeedEngine();
    // Writes bytes as the file name in the folder and loads it, quietly, into
    // slot `slot` (container x 128 + entry; group 0 for group files): a
    // LoadPatchResult.
    int32_t Load(const std::string& name, const uint8_t* data, size_t size, int32_t slot);
    // Writes bytes as the file name and applies them as a module preset of
    // `kind` to the program (8192 + n: output n), group (-1: the program's
    // level) and slot, as a module panel's preset menu does; the engine's result.
    int32_t ApplyPreset(const std::string& name, const uint8_t* data, size_t size, int32_t program, int32_t group,
                        int32_t slot, int32_t kind);
    // True while slot 0 still holds the known instrument.
    bool KeepsKnownInstrument() const;
    // The saver's bytes of slot `slot` (or the whole multi for -1) in the form
    // the file name's extension asks for; empty when the save failed.
    std::vector<uint8_t> Save(const std::string& name, int32_t container, int32_t program, int32_t group = -1);

private:
    std::string folder_;
    std::unique_ptr<BInstrument> engine_;
    const void* knownProgram_ = nullptr;
    const void* knownGroup_ = nullptr;
};

PatchLoadFixture& Patches();

} // namespace fuzz

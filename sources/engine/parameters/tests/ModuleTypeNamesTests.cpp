// Module type names by code, the labels built from them, the default multi
// path and the sound document type.

#include "engine/parameters/ModuleLabels.h"
#include "engine/parameters/ModuleShortCode.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BProgram.h"
#include "formats/files/UserFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "gp/FileType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace module_type_names_tests {

// Packs a module code: the kind from bit 16 up, the class in bits 8 to 15, the subtype in the low
// byte. Code(4, 8, 25) gives 0x40819. Nothing is masked, so a class or subtype above 255 would
// spill into the field above it.
int32_t Code(int32_t kind, int32_t cls, int32_t subtype = 0)
{
    return (kind << 16) | (cls << 8) | subtype;
}

// Makes null comparable as a string, since building a std::string from a null pointer is
// undefined. An expected null and a returned null both become "(null)" and match.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// One code with the two results expected for it, the long name for false and the short name for
// true as the second argument of the lookup.
struct NameCase {
    int32_t code;
    const char* longName;  // null: no name
    const char* shortName;
};

TEST(ModuleTypeNames, TypeNamesByKindAndClass)
{
    const NameCase cases[] = {
        {Code(1, 1), "LFO", "LFO"},
        {Code(1, 2, 1), "Envelope", "Env."},
        {Code(1, 3), "Step Modulator", "Step"},
        {Code(1, 4), "Envelope Follower", "Env Flw."},
        {Code(1, 5), "Glide", "Glide"},
        {Code(2, 1, 8), "External", "Ext."},
        {Code(2, 2), "Zone Envelope", "ZEnv."},
        {Code(4, 2), "Compressor", "Compr."},
        {Code(4, 8, 25), "Filter", "Filter"},
        {Code(4, 27), "Ferrum G-EQ", "DIDO"},
        {Code(4, 34), "Torquon GT", "TorqGT"},
        {Code(4, 37), "Legacy Phaser", "Phaser"},
        {Code(4, 40), "Legacy Reverb", "Rev. L"},
        {Code(4, 46), "Gainer", "Gainer"},
        // No names: gaps and ends of the effect table, unknown classes, kind 3.
        {Code(4, 35), nullptr, nullptr},
        {Code(4, 36), nullptr, nullptr},
        {Code(4, 1), nullptr, nullptr},
        {Code(4, 47), nullptr, nullptr},
        {Code(4, 255), nullptr, nullptr},
        {Code(3, 1), nullptr, nullptr},
        {Code(3, 8), nullptr, nullptr},
        {Code(0, 1), nullptr, nullptr},
        {Code(1, 0), nullptr, nullptr},
        {Code(1, 6), nullptr, nullptr},
        {Code(2, 3), nullptr, nullptr},
        {Code(5, 8), nullptr, nullptr},
    };
    for (const NameCase& c : cases) {
        // The trace prints the packed code in decimal: a failure at Code(4, 2) shows 262656.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Text(GetModuleTypeName(c.code, false)), Text(c.longName));
        EXPECT_EQ(Text(GetModuleTypeName(c.code, true)), Text(c.shortName));
    }
}

// A named class need not have subtype names: the step modulator, Code(1, 3, 0), gives null here
// though its type has a name. Effect class 27 gives the same name for subtypes 0 and 200.
TEST(ModuleTypeNames, SubtypeNamesOfShapesSourcesAndFilters)
{
    const NameCase cases[] = {
        {Code(1, 1, 0), "sine", "sine"},
        {Code(1, 1, 1), "rectangle", "rect."},
        {Code(1, 1, 6), "multi digital", "multi D"},
        {Code(1, 1, 7), nullptr, nullptr},
        {Code(1, 2, 0), "AHDSR", "AHDSR"},
        {Code(1, 2, 1), "flexible", "flex."},
        {Code(1, 2, 2), "DBD", "DBD"},
        {Code(1, 2, 3), nullptr, nullptr},
        {Code(1, 3, 0), nullptr, nullptr},
        {Code(1, 4, 0), nullptr, nullptr},
        {Code(2, 1, 0), nullptr, nullptr},
        {Code(2, 1, 1), "pitch bend", "pitch."},
        {Code(2, 1, 5), "from script", "script."},
        {Code(2, 1, 6), nullptr, nullptr},
        {Code(2, 1, 7), "key position", "key.pos."},
        {Code(2, 1, 10), "rls. trig. counter", "r.count."},
        {Code(2, 1, 13), "random bipolar", "rnd.bi."},
        {Code(2, 1, 14), nullptr, nullptr},
        {Code(2, 2, 1), nullptr, nullptr},
        {Code(4, 8, 2), "Legacy LP1", "LP 1"},
        {Code(4, 8, 8), "Legacy LP4", "LP 4"},
        {Code(4, 8, 16), "Duvane 5", "duvane 5"},
        {Code(4, 8, 33), "Ladder Notch", "LdrNt"},
        {Code(4, 8, 36), "SV LP1", "SV LP1"},
        {Code(4, 8, 48), "SV Notch 4", "SV Nt4"},
        {Code(4, 8, 53), "SV HP6", "SV HP6"},
        {Code(4, 8, 59), "SV Ser. LP/HP", "ser.L/H"},
        {Code(4, 8, 78), "AR HP2/4", "ARH24"},
        {Code(4, 8, 88), "3-band EQ", "EQ 3"},
        {Code(4, 8, 0), nullptr, nullptr},
        {Code(4, 8, 1), nullptr, nullptr},
        {Code(4, 8, 5), nullptr, nullptr},
        {Code(4, 8, 18), nullptr, nullptr},
        {Code(4, 8, 89), nullptr, nullptr},
        {Code(4, 8, 90), nullptr, nullptr},
        {Code(4, 8, 92), nullptr, nullptr},
        // The equaliser in a filter slot and as an effect: one name.
        {Code(4, 8, 91), "Ferrum G-EQ", "DIDO"},
        {Code(4, 27, 0), "Ferrum G-EQ", "DIDO"},
        {Code(4, 27, 200), "Ferrum G-EQ", "DIDO"},
        {Code(4, 2, 0), nullptr, nullptr},
        {Code(3, 8, 2), nullptr, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Text(GetModuleSubtypeName(c.code, false)), Text(c.longName));
        EXPECT_EQ(Text(GetModuleSubtypeName(c.code, true)), Text(c.shortName));
    }
}

// Names and short codes come from separate tables; a filter or effect with a
// name must have a code and the reverse, or one of the tables lost an entry.
TEST(ModuleTypeNames, NamedFiltersAndEffectsAreTheOnesWithShortCodes)
{
    // The loop runs through every value of the low byte, so entries at the edges and in the gaps
    // of either table are compared as well. Only the presence of a name and a code has to agree,
    // not their texts.
    for (int32_t subtype = 0; subtype < 256; ++subtype) {
        if (subtype == 91)
            continue; // the equaliser's slot, named after the effect
        SCOPED_TRACE(subtype);
        EXPECT_EQ(GetModuleSubtypeName(Code(4, 8, subtype), false) != nullptr,
                  GetModuleShortCode(Code(4, 8, subtype)) != nullptr);
    }
    for (int32_t cls = 0; cls < 256; ++cls) {
        // Class 8 has its codes by subtype, and Code(4, 8) carries subtype 0, which has none.
        if (cls == 5 || cls == 8)
            continue; // named, but shown without a code
        SCOPED_TRACE(cls);
        EXPECT_EQ(GetModuleTypeName(Code(4, cls), false) != nullptr, GetModuleShortCode(Code(4, cls)) != nullptr);
    }
}

constexpr ModulationTargetKind kVolume = 2;
constexpr ModulationTargetKind kLoopStart = 7;
constexpr ModulationTargetKind kCutoff = 27;
// GetModulationTargetName returns null for this kind, so it stands for an assignment without a
// target.
constexpr ModulationTargetKind kNoTarget = 0;

// A prefix is the short type name and the short subtype name in capitals, joined by an underscore:
// "LFO" and "rect." give LFO_RECT, and the target's name follows after another underscore. A
// missing subtype name drops out together with its underscore.
TEST(ModuleLabels, PrefixesFromTheShortNames)
{
    struct Case {
        int32_t code;
        const char* label; // of a cutoff target
    };
    const Case cases[] = {
        {Code(1, 1, 0), "LFO_SINE_CUTOFF"},
        {Code(1, 1, 1), "LFO_RECT_CUTOFF"},       // dots go
        {Code(1, 1, 6), "LFO_MULTI D_CUTOFF"},    // spaces stay
        {Code(1, 2, 0), "ENV_AHDSR_CUTOFF"},
        {Code(1, 2, 1), "ENV_FLEX_CUTOFF"},
        {Code(1, 3, 2), "STEP_CUTOFF"},           // no subtype name
        {Code(1, 4, 0), "ENV FLW_CUTOFF"},
        {Code(1, 5, 1), "GLIDE_CUTOFF"},
        {Code(1, 2, 3), "ENV_CUTOFF"},            // unknown envelope type
        {Code(1, 7, 0), "_CUTOFF"},               // no type name at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new cache starts with its prefix marked dirty. One shared by all cases would be clean
        // after the first and would keep giving that case's prefix.
        InternalModLabelCache cache;
        const ModulationTargetKind targets[] = {kCutoff};
        EXPECT_EQ(BuildTargetLabels(c.code, targets, 1, cache)[0], c.label);
    }
}

// Bit i of labelDirty stands for target i, and prefixDirty for the part all labels share. A call
// rebuilds only what is marked and returns the stored text for the rest, so whoever changes a code
// or a target has to mark it.
TEST(ModuleLabels, TargetNamesAndTheDirtyBits)
{
    InternalModLabelCache cache;
    for (int32_t i = 0; i < kModuleLabelCount; ++i)
        cache.labels[i] = "stored " + std::to_string(i);
    cache.labelDirty = 0b101; // target 1 keeps its stored label
    const ModulationTargetKind targets[] = {kLoopStart, kVolume, kNoTarget};

    // The call updates the prefix and the dirty bits in the cache but leaves the labels for the
    // caller to store. With three targets, bits 0 to 2 end clear and bits 3 to 15 set, which makes
    // 0xFFF8.
    auto labels = BuildTargetLabels(Code(1, 4, 0), targets, 3, cache);
    EXPECT_EQ(labels[0], "ENV FLW_LOOP_START");
    EXPECT_EQ(labels[1], "stored 1");
    EXPECT_EQ(labels[2], "ENV FLW"); // a target without a name gives the prefix
    for (int32_t i = 3; i < kModuleLabelCount; ++i)
        EXPECT_EQ(labels[i], "stored " + std::to_string(i));
    EXPECT_EQ(cache.prefix, "ENV FLW");
    EXPECT_FALSE(cache.prefixDirty);
    // Built ones are clean, positions past the count dirty.
    EXPECT_EQ(cache.labelDirty, 0xFFF8);

    // A clean prefix is kept even when the code changes; a clean label too.
    // Callers store the results back.
    cache.labels = labels;
    // Only target 1 is marked and the prefix is clean, so its label is rebuilt with the old
    // envelope follower prefix although the code passed now is an LFO's.
    cache.labelDirty = 0b010;
    labels = BuildTargetLabels(Code(1, 1, 0), targets, 3, cache);
    EXPECT_EQ(labels[0], "ENV FLW_LOOP_START");
    EXPECT_EQ(labels[1], "ENV FLW_VOLUME");
    cache.labels = labels;

    cache.prefixDirty = true;
    // A new prefix reaches only the labels that are marked too: label 0 takes it, while label 1
    // still shows the old one.
    cache.labelDirty = 0b001;
    labels = BuildTargetLabels(Code(1, 1, 0), targets, 3, cache);
    EXPECT_EQ(labels[0], "LFO_SINE_LOOP_START");
    EXPECT_EQ(labels[1], "ENV FLW_VOLUME");
}

// A count of 40 works like 16: all labels are built and no dirty bit remains. A count of -3 works
// like 0: nothing is built and all 16 bits are set.
TEST(ModuleLabels, CountsOutsideTheTargetRangeStayInside)
{
    InternalModLabelCache cache;
    // There are exactly as many targets as labels, so a count of 40 that was not limited would
    // read past the end of the vector.
    std::vector<ModulationTargetKind> targets(kModuleLabelCount, kVolume);
    auto labels = BuildTargetLabels(Code(1, 1, 2), targets.data(), 40, cache);
    EXPECT_EQ(labels[15], "LFO_TRI_VOLUME");
    EXPECT_EQ(cache.labelDirty, 0);

    cache = InternalModLabelCache{};
    // Cleared first, so that the 0xFFFF checked below can only come from the call.
    cache.labelDirty = 0;
    labels = BuildTargetLabels(Code(1, 1, 2), targets.data(), -3, cache);
    EXPECT_EQ(labels[0], "");
    EXPECT_EQ(cache.labelDirty, 0xFFFF);
}

// A label is made only when the flag is set and the mode is 0 or 1, yet the flag is clear after
// every case. Without a target name the underscore stays, "VEL_", unlike the internal labels,
// where the bare prefix remains.
TEST(ModuleLabels, ExternalSourceLabels)
{
    struct Case {
        int32_t mode;
        int32_t source;
        ModulationTargetKind target;
        bool dirty;
        // An empty optional means that no label was made, which is not the same as a label with
        // empty text.
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {1, 8, kVolume, true, "VEL_VOLUME"},
        {1, 1, kLoopStart, true, "PB_LOOP_START"},
        {1, 13, kCutoff, true, "RVB_CUTOFF"},
        {1, 6, kVolume, true, "_VOLUME"},   // type 6 has no code
        {1, 0, kVolume, true, "_VOLUME"},
        {0, 4, kCutoff, true, "CC_CUTOFF"},
        {1, 8, kNoTarget, true, "VEL_"},
        {1, 8, kVolume, false, std::nullopt}, // clean
        {2, 8, kVolume, true, std::nullopt},  // zone envelope
        {2, 8, kVolume, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The function takes the flag by reference and clears it, and the table is const, so each
        // case works on a copy.
        bool dirty = c.dirty;
        EXPECT_EQ(MakeExternalModLabel(c.mode, c.source, c.target, dirty), c.label);
        EXPECT_FALSE(dirty);
    }
}

// Points XDG_DATA_HOME at a folder of the test's own.
class DataHome {
public:
    // The old value is copied before setenv replaces it, since the pointer from getenv may not
    // outlive that call. ForgetUserFolders comes last, because folders looked up again before the
    // change would still follow the old value.
    DataHome()
        : root_(std::filesystem::temp_directory_path() /
                ("module-names-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(root_);
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            saved_ = old;
        setenv("XDG_DATA_HOME", root_.string().c_str(), 1);
        ForgetUserFolders();
    }
    ~DataHome()
    {
        // An empty saved_ means the variable was not set before, so it has to be removed rather
        // than set to an empty string.
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ForgetUserFolders();
        // With an error code a failed removal is reported here instead of thrown; an exception
        // leaving a destructor would end the test program.
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_;
};

// The blocks pass their own kind, shape and targets to the label builder and keep the result
// themselves, so unlike the callers of the free function a caller here stores nothing back.
TEST(ModuleLabels, ParameterBlocksBuildTheirOwnLabels)
{
    BParInternalMod lfo;
    lfo.modulatorKind = BParInternalMod::kLFO;
    lfo.lfo.waveform = 3;
    lfo.assignmentCount = 2;
    lfo.assignments[0].targetKind = kCutoff;
    lfo.assignments[1].targetKind = kLoopStart;
    auto labels = lfo.BuildTargetLabels();
    EXPECT_EQ(labels[0], "LFO_SAW_CUTOFF");
    EXPECT_EQ(labels[1], "LFO_SAW_LOOP_START");
    EXPECT_EQ(lfo.labelCache.labels, labels); // stored back

    // Clean labels stay until their target is marked; a new kind needs its
    // prefix marked too.
    lfo.modulatorKind = BParInternalMod::kEnvelopeFollower;
    // Setting the fields directly marks nothing, so the next call still returns the label made for
    // the old kind and the old target.
    lfo.assignments[0].targetKind = kVolume;
    EXPECT_EQ(lfo.BuildTargetLabels()[0], "LFO_SAW_CUTOFF");
    lfo.labelCache.prefixDirty = true;
    // Bit 0 marks the first label only; the second keeps its LFO_SAW prefix though the prefix
    // itself is rebuilt.
    lfo.labelCache.labelDirty = 0b01;
    labels = lfo.BuildTargetLabels();
    EXPECT_EQ(labels[0], "ENV FLW_VOLUME");
    EXPECT_EQ(labels[1], "LFO_SAW_LOOP_START");

    struct Case {
        int32_t sourceClass;
        int32_t sourceKind;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {BParExternalMod::kSource, BParExternalMod::kVelocity, "VEL_CUTOFF"},
        {BParExternalMod::kSource, 6, "_CUTOFF"},
        {BParExternalMod::kOtherClass, BParExternalMod::kVelocity, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceKind);
        BParExternalMod source;
        source.sourceClass = c.sourceClass;
        source.sourceKind = c.sourceKind;
        source.assignmentCount = 1;
        source.assignments[0].targetKind = kCutoff;
        // A new block starts out dirty, so the first call makes the label. The call clears the
        // flag even for the class that gets no label, and a second call therefore returns nothing
        // in all three cases.
        EXPECT_EQ(source.MakeLabel(), c.label);
        EXPECT_FALSE(source.labelDirty);
        EXPECT_EQ(source.MakeLabel(), std::nullopt); // once only
    }
}

TEST(ModuleTypeNames, DefaultMultiLivesInTheLocalDefaultFolder)
{
    // Has to exist before the first path is asked for, or the path would lie in the user's real
    // data folder.
    DataHome home;
    std::filesystem::path multi;
    ASSERT_TRUE(GetDefaultMultiPath().ToFileSystemPath(multi));
    std::filesystem::path folder;
    ASSERT_TRUE(GetLocalAppDataDefaultFolder().ToFileSystemPath(folder));
    EXPECT_EQ(multi.lexically_normal(), (folder / "tessaro_def.qzm").lexically_normal());
    EXPECT_EQ(multi.parent_path().filename(), "default");
    const std::string root = std::filesystem::weakly_canonical(home.root()).string();
    // Both sides are resolved because the temporary folder may be reached through a symbolic link;
    // weakly_canonical also accepts a path whose end does not exist. Finding the root at position
    // 0 means that the path starts with it.
    EXPECT_EQ(std::filesystem::weakly_canonical(multi).string().rfind(root, 0), 0u) << multi;
}

// The file type table is set up first, then the type is registered, registered again, released and
// registered once more. The second registration must leave the same object in place, so pointers
// handed out earlier still match.
TEST(ModuleTypeNames, SoundDocumentTypeIsRegisteredOnce)
{
    ASSERT_TRUE(OV::GP::initFileTypeTable());
    RegisterSoundDocumentType();
    const OV::GP::FileType* type = GetSoundDocumentType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name(), "Sound");
    EXPECT_EQ(type->pluralName(), "Sounds");
    EXPECT_EQ(type->extensions(), std::vector<std::string>{"qsd"});
    EXPECT_EQ(type->typeCodes(), std::vector<uint32_t>{OV::GP::FileType::codeFromText("OvSh")});
    // The type is registered with "qsd"; the lookup by extension ignores case.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("QSD"), type);

    RegisterSoundDocumentType();
    EXPECT_EQ(GetSoundDocumentType(), type);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qsd"), type);

    // The exit step takes the entry out of the table; a later start-up puts it back.
    ReleaseSoundDocumentType();
    EXPECT_EQ(GetSoundDocumentType(), nullptr);
    // After the release the extension finds the unknown type, not null. The wav lookup below shows
    // that the other entries stay in the table.
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qsd"), OV::GP::FileType::get(OV::GP::FileType::kUnknown));
    EXPECT_NE(OV::GP::findFileTypeByExtension("wav"), OV::GP::FileType::get(OV::GP::FileType::kUnknown));
    RegisterSoundDocumentType();
    ASSERT_NE(GetSoundDocumentType(), nullptr);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("qsd"), GetSoundDocumentType());
}

TEST(ModuleTypeNames, ProgramLibraryBySubIdElseById)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const uint32_t legacyCode = 0x0105;
    // This lookup takes the legacy code in the upper 16 bits, 0x01050000, whereas the program
    // below carries the same code in the lower 16 bits of libraryProductId.
    const std::vector<uint32_t> targets = GetLegacyLibraryTargets(legacyCode << 16);
    ASSERT_FALSE(targets.empty());
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", env.Path("strings", true)));
    // Installed under the id the legacy code leads to, not under 0x0105 itself, so finding it
    // later proves that the code was translated.
    ASSERT_TRUE(AddUserLibrary(targets[0], "", "Packed", env.Path("packed", true)));
    const BLibraryInfo* strings = BLibraryInfo::Find(0x0104, 0);
    const BLibraryInfo* packed = BLibraryInfo::Find(targets[0], 0);
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(packed, nullptr);

    BProgram program(nullptr, nullptr);
    program.libraryID = 0x0104;
    EXPECT_EQ(GetProgramLibraryInfo(program), strings);
    // The low 16 bits of 0xABCD0000 are zero, which counts as no sub-id, so libraryID still
    // decides.
    program.libraryProductId = 0xABCD0000u; // high half is not the sub-id
    EXPECT_EQ(GetProgramLibraryInfo(program), strings);
    // libraryID is still 0x0104 here, so the change of result shows that a sub-id goes before it.
    program.libraryProductId = legacyCode;
    EXPECT_EQ(GetProgramLibraryInfo(program), packed);
    // A sub-id that is not installed does not fall back to the library id.
    program.libraryProductId = 0x7777;
    EXPECT_EQ(GetProgramLibraryInfo(program), nullptr);
    // With the sub-id back at zero the lookup goes by libraryID again, and an id that is not
    // installed gives null.
    program.libraryProductId = 0;
    program.libraryID = 0x0999;
    EXPECT_EQ(GetProgramLibraryInfo(program), nullptr);
}

} // namespace module_type_names_tests

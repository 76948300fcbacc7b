/*
 * Looks up display names for module type codes and keeps the registration of one document type.
 * The name functions split a code into kind, class and subtype, pick a constant table and scan it
 * through one shared helper, so an unknown number ends in null. The sound document functions share
 * a mutex, an atomic type pointer and a scope: registering fills pointer and scope, releasing
 * clears both, and readers load the pointer without the lock. Two further functions build the
 * default multi's path and choose which id a program's library is searched by.
 */
#include "engine/parameters/ModuleTypeNames.h"

#include "engine/parameters/ModuleTypeCode.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/UserFolders.h"
#include "gp/FileType.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace module_type_names {
namespace {

// The key is a class number in the class tables and a subtype number in the others, so it has a
// meaning only within its table: 2 is the envelope among the internal classes but the triangle
// among the LFO shapes.
struct Name {
    int32_t key;
    const char* longName;
    const char* shortName; // null: same as the long name
};

constexpr Name kInternalClasses[] = {
    {1, "LFO", "LFO"}, {2, "Envelope", "Env."}, {3, "Step Modulator", "Step"}, {4, "Envelope Follower", "Env Flw."},
    {5, "Glide", "Glide"},
};

constexpr Name kExternalClasses[] = {{1, "External", "Ext."}, {2, "Zone Envelope", "ZEnv."}};

constexpr Name kEffectClasses[] = {
    {2, "Compressor", "Compr."},
    {3, "Limiter", "Lim."},
    {4, "Inverter", "Inv."},
    {5, "OMT Filter", "OMT Flt."},
    {6, "Surround Panner", "Sr.Pan."},
    {7, "Saturation", "Satr."},
    {8, "Filter", "Filter"},
    {9, "Lo-Fi", "Lo-Fi"},
    {10, "Stereo Modeller", "Stereo"},
    {11, "Distortion", "Dist."},
    {12, "Send Levels", "Sends"},
    {13, "Grindle", "Grnd."},
    {14, "Rotator", "Rot."},
    {15, "Chimer", "Chimer"},
    {16, "Bounder", "Bounder"},
    {17, "Mako62", "Mako62"},
    {18, "Crateon", "Crateon"},
    {19, "Emberline", "Emberline"},
    {20, "Lynxa", "Lynxa"},
    {21, "Gnarlix", "Gnarl"},
    {22, "Howlo", "Howlo"},
    {23, "Cabinet", "Cab."},
    {24, "Tape Saturator", "Tape"},
    {25, "Punchwright", "Trans"},
    {26, "Feedback Compressor", "FBComp"},
    {27, "Ferrum G-EQ", "DIDO"},
    {28, "Ferrum Bus Comp", "D-Iru"},
    {29, "Spirale", "Spirale"},
    {30, "Zephlan", "Zephlan"},
    {31, "Cantilo", "Cantilo"},
    {32, "Zeze DED", "ZezeDED"},
    {33, "Transparent Limiter", "TransLim"},
    {34, "Torquon GT", "TorqGT"},
    {37, "Legacy Phaser", "Phaser"},
    {38, "Legacy Flanger", "Flanger"},
    {39, "Legacy Chorus", "Chorus"},
    {40, "Legacy Reverb", "Rev. L"},
    {41, "Reverb", "Reverb"},
    {42, "Plate Reverb", "Plate R."},
    {43, "Echora Delay", "Echora"},
    {44, "Legacy Delay", "Delay L."},
    {45, "Convolution", "Conv."},
    {46, "Gainer", "Gainer"},
};

constexpr Name kLfoShapes[] = {
    {0, "sine", nullptr},       {1, "rectangle", "rect."}, {2, "triangle", "tri."},
    {3, "sawtooth", "saw."},    {4, "random", "rand."},    {5, "multi", nullptr},
    {6, "multi digital", "multi D"},
};

constexpr Name kEnvelopeTypes[] = {{0, "AHDSR", nullptr}, {1, "flexible", "flex."}, {2, "DBD", nullptr}};

constexpr Name kExternalSources[] = {
    {1, "pitch bend", "pitch."},         {2, "poly. aftertouch", "p.aft."},     {3, "mono. aftertouch", "m.aft."},
    {4, "midi CC", "CC"},                {5, "from script", "script."},         {7, "key position", "key.pos."},
    {8, "velocity", "velo."},            {9, "release velocity", "r.velo."},    {10, "rls. trig. counter", "r.count."},
    {11, "constant", "const."},          {12, "random unipolar", "rnd.uni."},   {13, "random bipolar", "rnd.bi."},
};

// The keys have gaps, so the table cannot be indexed by subtype; one without a row, such as 5,
// gives null. Subtype 91 is answered before this table is searched.
constexpr Name kFilterTypes[] = {
    {2, "Legacy LP1", "LP 1"},
    {3, "Legacy HP1", "HP 1"},
    {4, "Legacy BP2", "BP 2"},
    {6, "Legacy LP2", "LP 2"},
    {7, "Legacy HP2", "HP 2"},
    {8, "Legacy LP4", "LP 4"},
    {9, "Legacy HP4", "HP 4"},
    {10, "Legacy BP4", "BP 4"},
    {11, "Legacy BR4", "BR 4"},
    {12, "Legacy LP6", "LP 6"},
    {13, "Phaser", "phs."},
    {14, "Vowel A", "vow.A"},
    {15, "Vowel B", "vow.B"},
    {16, "Duvane 5", "duvane 5"},
    {17, "Legacy Ladder", "ladder"},
    {19, "3x2 Versatile", "3x2"},
    {22, "Ladder LP1", "LdrL1"},
    {23, "Ladder LP2", "LdrL2"},
    {24, "Ladder LP3", "LdrL3"},
    {25, "Ladder LP4", "LdrL4"},
    {26, "Ladder HP1", "LdrH1"},
    {27, "Ladder HP2", "LdrH2"},
    {28, "Ladder HP3", "LdrH3"},
    {29, "Ladder HP4", "LdrH4"},
    {30, "Ladder BP2", "LdrB2"},
    {31, "Ladder BP4", "LdrB4"},
    {32, "Ladder Peak", "LdrPk"},
    {33, "Ladder Notch", "LdrNt"},
    {36, "SV LP1", nullptr},
    {37, "SV HP1", nullptr},
    {40, "SV LP2", nullptr},
    {41, "SV BP2", nullptr},
    {42, "SV HP2", nullptr},
    {45, "SV LP4", nullptr},
    {46, "SV BP4", nullptr},
    {47, "SV HP4", nullptr},
    {48, "SV Notch 4", "SV Nt4"},
    {51, "SV LP6", nullptr},
    {52, "SV BP6", nullptr},
    {53, "SV HP6", nullptr},
    {54, "SV Notch 6", "SV Nt6"},
    {57, "SV Par. LP/HP", "par.L/H"},
    {58, "SV Par. BP/BP", "par.B/B"},
    {59, "SV Ser. LP/HP", "ser.L/H"},
    {62, "Daft LP", "DftLP"},
    {63, "Daft HP", "DftHP"},
    {66, "Formant I", "Form1"},
    {67, "Formant II", "Form2"},
    {70, "AR LP2", "ARL2"},
    {71, "AR BP2", "ARB2"},
    {72, "AR HP2", "ARH2"},
    {73, "AR LP4", "ARL4"},
    {74, "AR BP4", "ARB4"},
    {75, "AR HP4", "ARH4"},
    {76, "AR LP2/4", "ARL24"},
    {77, "AR BP2/4", "ARB24"},
    {78, "AR HP2/4", "ARH24"},
    {82, "Simple LP/HP", "sim.L/H"},
    {86, "1-band EQ", "EQ 1"},
    {87, "2-band EQ", "EQ 2"},
    {88, "3-band EQ", "EQ 3"},
};

// The equaliser can sit in a filter slot under this filter subtype.
constexpr int32_t kGraphicEqFilterSubtype = 91;

// Linear scan that returns the first row with the key, so a duplicate further down would be
// hidden. With shortName set, a row without a short text falls back to the long one: LFO shape 0
// gives "sine" either way.
template <size_t N>
const char* Find(const Name (&names)[N], int32_t key, bool shortName)
{
    for (const Name& name : names)
        if (name.key == key)
            return shortName && name.shortName != nullptr ? name.shortName : name.longName;
    return nullptr;
}

const char* GraphicEqName(bool shortName)
{
    return Find(kEffectClasses, module_type_code::kGraphicEqClass, shortName);
}

// Held while registering and releasing, so that pointer and scope change together.
// GetSoundDocumentType does not take it, which is why the pointer is atomic.
std::mutex g_soundTypeMutex;
std::atomic<const OV::GP::FileType*> g_soundType{nullptr};
// Kept so that the exit step can take the registration back.
OV::GP::FileTypeScope g_soundScope;

} // namespace
} // namespace module_type_names

// The subtype and bits 24..31 play no part. Code 0x04080D splits into kind 4 and class 8 and gives
// "Filter".
const char* GetModuleTypeName(int32_t typeCode, bool shortName)
{
    using namespace module_type_code;
    using namespace module_type_names;
    const int32_t cls = ClassOf(typeCode);
    switch (KindOf(typeCode)) {
    case kInternalModulator:
        return Find(kInternalClasses, cls, shortName);
    case kExternalSource:
        return Find(kExternalClasses, cls, shortName);
    case kEffect:
        return Find(kEffectClasses, cls, shortName);
    default:
        return nullptr;
    }
}

// Kind and class together choose the table, since the same subtype number recurs under several
// classes. Code 0x010101 is kind 1, class 1, subtype 1 and gives "rectangle", or "rect." when
// short; 0x04080D gives "Phaser" or "phs.".
const char* GetModuleSubtypeName(int32_t typeCode, bool shortName)
{
    using namespace module_type_code;
    using namespace module_type_names;
    const int32_t cls = ClassOf(typeCode);
    const int32_t subtype = SubtypeOf(typeCode);
    switch (KindOf(typeCode)) {
    case kInternalModulator:
        if (cls == 1)
            return Find(kLfoShapes, subtype, shortName);
        if (cls == 2)
            return Find(kEnvelopeTypes, subtype, shortName);
        return nullptr;
    case kExternalSource:
        return cls == 1 ? Find(kExternalSources, subtype, shortName) : nullptr;
    case kEffect:
        // Class 27 has one name whatever its subtype, the same text that GetModuleTypeName gives.
        if (cls == kGraphicEqClass)
            return GraphicEqName(shortName);
        if (cls == kFilterClass)
            return subtype == kGraphicEqFilterSubtype ? GraphicEqName(shortName)
                                                      : Find(kFilterTypes, subtype, shortName);
        return nullptr;
    default:
        return nullptr;
    }
}

BPath GetDefaultMultiPath()
{
    BPath path = GetLocalAppDataDefaultFolder();
    // Append changes path in place and is tried only when the folder is known. If it fails, the
    // caller gets an empty path, not the bare folder.
    if (path.IsEmpty() || !path.Append(BPath("tessaro_def.qzm", false)))
        return BPath();
    return path;
}

const BLibraryInfo* GetProgramLibraryInfo(const BProgram& program)
{
    // Packed libraries keep their sub-id in the low half of the product id and
    // are all found under one fixed id.
    constexpr uint32_t kSubIdLibrary = 50736;
    // A product id of 0x00050012 has sub-id 18 and is searched as (50736, 18); 0x00050000 has
    // sub-id 0 and falls through to libraryID.
    const uint32_t subId = program.libraryProductId & 0xFFFF;
    if (subId != 0)
        return BLibraryInfo::Find(kSubIdLibrary, subId);
    return BLibraryInfo::Find(program.libraryID, 0);
}

void RegisterSoundDocumentType()
{
    using namespace module_type_names;
    // Held through the whole sequence, so two callers cannot both see a null pointer and register
    // the type twice. The relaxed load below is enough because the pointer is written only under
    // this lock.
    std::lock_guard lock(g_soundTypeMutex);
    // A refused registration (no table yet, another scope open) is tried again
    // on the next call.
    if (g_soundType.load(std::memory_order_relaxed) != nullptr)
        return;
    OV::GP::FileTypeScope scope = OV::GP::beginFileTypeRegistration();
    if (!scope.isValid())
        return;
    // The release store pairs with the acquire load in GetSoundDocumentType, so a reader that sees
    // the pointer also sees the record behind it. If add returns null, the pointer stays null and
    // a later call tries again.
    g_soundType.store(OV::GP::FileType::add("Sound", "Sounds", "qsd", 0x4F765368u), std::memory_order_release);
    OV::GP::endFileTypeRegistration(scope);
    g_soundScope = scope;
}

void ReleaseSoundDocumentType()
{
    using namespace module_type_names;
    std::lock_guard lock(g_soundTypeMutex);
    // Cleared before the table entry is taken back, so a reader that comes in during the next step
    // gets null.
    g_soundType.store(nullptr, std::memory_order_release);
    OV::GP::unregisterFileTypes(g_soundScope);
    // Reset so that a second release does not hand over the old scope again.
    g_soundScope = OV::GP::FileTypeScope{};
}

const OV::GP::FileType* GetSoundDocumentType()
{
    return module_type_names::g_soundType.load(std::memory_order_acquire);
}

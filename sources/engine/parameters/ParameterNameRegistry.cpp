/*
 * Maps parameter names to ids through names_ and, for older spellings, aliases_, and ids back to
 * names through the array reverse_. BuildParameterNameRegistry publishes an empty registry; the
 * first lookup or count fills it once through FillOnDemand and RegisterEngineNames, and later
 * lookups only read. The texts have to outlive the registry, which is why the generated script
 * names are kept by ScriptControlNames. Where registrations collide, the first one decides the id
 * of a text and the last one decides the name of an id.
 */
#include "engine/parameters/ParameterNameRegistry.h"

#include "engine/parameters/EffectParameterNames.h"
#include "engine/parameters/ParameterAddress.h"

#include <array>
#include <iterator>
#include <memory>
#include <string>

BParameterNameRegistry* gParameterNameRegistry = nullptr;

namespace {

// Pairs one text with one id. A second spelling of an id belongs in kAliases: in the main table it
// would replace the first as the name LookupName returns.
struct NamedParameter {
    const char* name;
    int32_t id;
};

// The parameters of the engine's objects: source modes, the effect slot frame,
// the filter effect, send levels, levels of groups, instruments, buses and
// rack slots, group dynamics and modulators.
constexpr NamedParameter kEngineObjectNames[] = {
    {"smooth", 2}, {"formant", 3}, {"form", 4}, {"position", 5}, {"inharmonic", 6}, {"phase", 7},
    {"phase_random", 8}, {"speed", 9}, {"grain_length", 10}, {"slice_attack", 11}, {"slice_release", 12},
    {"transient_size", 13}, {"tm_envelope_order", 14}, {"tm_envelope_factor", 15}, {"insert_effect_on", 20},
    {"insert_effect_output_gain", 21}, {"cutoff", 25}, {"resonance", 26}, {"filter_ingain", 27},
    {"filter_shiftB", 29}, {"filter_shiftC", 30}, {"filter_resB", 31}, {"filter_resC", 32}, {"filter_typeA", 33},
    {"filter_typeB", 34}, {"filter_typeC", 35}, {"filter_bypA", 36}, {"filter_bypB", 37}, {"filter_bypC", 38},
    {"filter_gain", 39}, {"multi_svf_bw", 42}, {"talk", 45}, {"sharp", 46}, {"frm_size", 47}, {"freq1", 50},
    {"bw1", 51}, {"gain1", 52}, {"freq2", 53}, {"bw2", 54}, {"gain2", 55}, {"freq3", 56}, {"bw3", 57}, {"gain3", 58},
    {"cutoffLP", 61}, {"cutoffHP", 62}, {"sendlevel_0", 287}, {"sendlevel_1", 288}, {"sendlevel_2", 289},
    {"sendlevel_3", 290}, {"sendlevel_4", 291}, {"sendlevel_5", 292}, {"sendlevel_6", 293}, {"sendlevel_7", 294},
    {"sendlevel_0_and_1", 295}, {"sclevel_bus00", 304}, {"sclevel_bus01", 305}, {"sclevel_bus02", 306},
    {"sclevel_bus03", 307}, {"sclevel_bus04", 308}, {"sclevel_bus05", 309}, {"sclevel_bus06", 310},
    {"sclevel_bus07", 311}, {"sclevel_bus08", 312}, {"sclevel_bus09", 313}, {"sclevel_bus10", 314},
    {"sclevel_bus11", 315}, {"sclevel_bus12", 316}, {"sclevel_bus13", 317}, {"sclevel_bus14", 318},
    {"sclevel_bus15", 319}, {"sclevel_pgm", 320}, {"send_effect_on", 326}, {"send_effect_output_gain", 327},
    {"send_effect_output_gain_12", 328}, {"send_effect_dry_level", 329}, {"volume", 411}, {"pan", 412},
    {"tune", 413}, {"dynamic_param", 415}, {"bus_volume", 418}, {"bus_pan", 419}, {"container_volume", 422},
    {"container_pan", 423}, {"container_aux_level_0", 425}, {"container_aux_level_1", 426},
    {"container_aux_level_2", 427}, {"container_aux_level_3", 428}, {"intmod_on", 431}, {"atk_curve", 433},
    {"attack", 434}, {"hold", 435}, {"decay", 436}, {"sustain", 437}, {"release", 438}, {"decay1", 441},
    {"break", 442}, {"decay2", 443}, {"glide_coef", 446}, {"lfo_delay", 449}, {"lfo_start_phase", 450},
    {"lfo_sine", 451}, {"lfo_rect", 452}, {"lfo_tri", 453}, {"lfo_saw", 454}, {"lfo_rand", 455},
    {"envf_attack", 458}, {"envf_release", 459}, {"envf_gain_boost", 460}, {"envf_adaption", 461},
    {"intmod_frequency", 464}, {"intmod_pulsewidth", 465}, {"mod_target_intensity", 469}, {"intmod_intensity", 472},
    {"extmod_intensity", 473},
};

// Older names still met in stored instruments; never written.
constexpr NamedParameter kAliases[] = {
    {"atkCurve", 433},
    {"dist_output", 21}, {"lowfi_output", 21}, {"stereo_output", 21}, {"waveshaper_output", 21},
    {"compressor_output", 21},
    {"dl_send", 287}, {"ch_send", 288}, {"fl_send", 289}, {"ph_send", 290}, {"rv_send", 291},
    {"dl_return", 327}, {"ch_return", 327}, {"fl_return", 327}, {"ph_return", 327}, {"rv_return", 327},
};

// Script controls: "pts_script_<kind>_<slot>_<index>" under base + 512 x slot
// + index, for five slots of 512 knobs, sliders and switches.
constexpr struct {
    const char* word;
    int32_t base;
} kScriptKinds[] = {{"knob", ParamIdBlockIndexA}, {"slider", ParamIdBlockIndexB}, {"switch", ParamIdBlockIndexC}};
// 3 kinds x 5 slots x 512 indexes = 7680 names.
constexpr size_t kScriptNameCount = std::size(kScriptKinds) * kScriptControlScripts * kScriptControlsPerScript;

// Made once, in registration order (index outermost, then slot, then kind),
// and kept until exit, so that registries may point at them like at the
// constant names.
const std::array<std::string, kScriptNameCount>& ScriptControlNames()
{
    // A function-local static is built once even when several threads arrive together. The strings
    // are not changed afterwards, so their c_str() pointers stay valid.
    static const auto names = [] {
        // Built on the heap, since 7680 string objects would weigh heavily on the stack of
        // whichever thread makes the first lookup.
        auto texts = std::make_unique<std::array<std::string, kScriptNameCount>>();
        size_t next = 0;
        // The name for index n, slot s and kind k lands at (5n + s) x 3 + k. With n = 1, s = 2 and
        // the slider (k = 1) that is entry 22, "pts_script_slider_2_1".
        for (int32_t n = 0; n < kScriptControlsPerScript; ++n)
            for (int32_t s = 0; s < kScriptControlScripts; ++s)
                for (const auto& kind : kScriptKinds)
                    (*texts)[next++] = "pts_script_" + std::string(kind.word) + "_" + std::to_string(s) + "_" +
                                       std::to_string(n);
        return texts;
    }();
    return *names;
}

} // namespace

BParameterNameRegistry::BParameterNameRegistry() = default;

void BParameterNameRegistry::Register(const char* name, int32_t id)
{
    // emplace leaves an existing text alone, while the reverse entry is overwritten. After
    // registering "x" with 5 and then with 6, "x" still gives 5, yet 5 and 6 both give "x".
    names_.emplace(name, id);
    reverse_[id] = name;
}

void BParameterNameRegistry::RegisterAlias(const char* name, int32_t id)
{
    // reverse_ stays untouched, which keeps older spellings out of LookupName and lets several
    // aliases share an id, as the five for 327 do.
    aliases_.insert_or_assign(name, id);
}

void BParameterNameRegistry::FillOnDemand() const
{
    // Threads that arrive during the fill wait in call_once, so none sees a half-filled table.
    // RegisterEngineNames must not use a lookup or count of this registry, as that would enter
    // call_once again on the flag it runs under. The const_cast is there because lookups are const
    // but the fill writes the maps.
    if (engineNamesOnDemand_)
        std::call_once(engineNamesFilled_, [this] { const_cast<BParameterNameRegistry*>(this)->RegisterEngineNames(); });
}

size_t BParameterNameRegistry::GetNameCount() const
{
    FillOnDemand();
    return names_.size();
}

size_t BParameterNameRegistry::GetAliasCount() const
{
    FillOnDemand();
    return aliases_.size();
}

int32_t BParameterNameRegistry::LookupId(std::string_view name) const
{
    FillOnDemand();
    // The main names come first, so an alias with the same text as a name is never reached.
    if (const auto found = names_.find(name); found != names_.end())
        return found->second;
    if (const auto found = aliases_.find(name); found != aliases_.end())
        return found->second;
    return 0;
}

const char* BParameterNameRegistry::LookupName(int32_t id) const
{
    FillOnDemand();
    // reverse_ starts out all null, so an id in range that received no name gives null as well.
    return id >= 0 && id < kIdCount ? reverse_[id] : nullptr;
}

void BParameterNameRegistry::RegisterEngineNames()
{
    for (const NamedParameter& entry : kEngineObjectNames)
        Register(entry.name, entry.id);
    // The names of a family take consecutive ids from firstId, so inserting one in the middle of a
    // list moves every later name to another id.
    for (const EffectParameterFamily& family : GetEffectParameterFamilies()) {
        int32_t id = family.firstId;
        for (const char* name : family.names)
            Register(name, id++);
    }
    for (const NamedParameter& alias : kAliases)
        RegisterAlias(alias.name, alias.id);
    // Script controls last, in two batches of 256 indexes; one walk over the
    // names keeps that order.
    const auto& scriptNames = ScriptControlNames();
    // next is the only link between a text and its id, so these loops must match those in
    // ScriptControlNames step for step. Entry 22, "pts_script_slider_2_1", gets ParamIdBlockIndexB
    // + 512 x 2 + 1, which is the base + 1025.
    size_t next = 0;
    for (int32_t n = 0; n < kScriptControlsPerScript; ++n)
        for (int32_t s = 0; s < kScriptControlScripts; ++s)
            for (const auto& kind : kScriptKinds)
                Register(scriptNames[next++].c_str(), kind.base + kScriptControlsPerScript * s + n);
}

void BuildParameterNameRegistry()
{
    if (gParameterNameRegistry != nullptr)
        return;
    // Filled by the first lookup, which may come from any thread.
    gParameterNameRegistry = new BParameterNameRegistry();
    // Has to be done before another thread looks up a name: the flag is a plain bool, and a lookup
    // that finds it false searches empty tables.
    gParameterNameRegistry->RegisterEngineNamesOnFirstLookup();
}

void DestroyParameterNameRegistry()
{
    // No lookup may be running at this point. Names handed out earlier stay readable, because the
    // registry does not own their texts.
    delete gParameterNameRegistry;
    gParameterNameRegistry = nullptr;
}

int32_t LookupParameterId(std::string_view name)
{
    // The global is read once, so the null test and the call use the same pointer.
    const BParameterNameRegistry* registry = gParameterNameRegistry;
    return registry != nullptr ? registry->LookupId(name) : 0;
}

const char* LookupParameterName(int32_t id)
{
    const BParameterNameRegistry* registry = gParameterNameRegistry;
    return registry != nullptr ? registry->LookupName(id) : nullptr;
}

#include "engine/parameters/ParameterNameRegistry.h"

#include <array>
#include <iterator>
#include <memory>
#include <string>

BParameterNameRegistry* gParameterNameRegistry = nullptr;

namespace {

struct NamedParameter {
    const char* name;
    int32_t id;
};

// The parameters of the engine's objects and of its effects, by id.
constexpr NamedParameter kParameterNames[] = {
    {"smooth", 2}, {"formant", 3}, {"form", 4}, {"position", 5}, {"inharmonic", 6}, {"phase", 7},
    {"phase_random", 8}, {"speed", 9}, {"grain_length", 10}, {"slice_attack", 11}, {"slice_release", 12},
    {"transient_size", 13}, {"tm_envelope_order", 14}, {"tm_envelope_factor", 15}, {"insert_effect_on", 20},
    {"insert_effect_output_gain", 21}, {"cutoff", 25}, {"resonance", 26}, {"filter_ingain", 27},
    {"filter_shiftB", 29}, {"filter_shiftC", 30}, {"filter_resB", 31}, {"filter_resC", 32},
    {"filter_typeA", 33}, {"filter_typeB", 34}, {"filter_typeC", 35}, {"filter_bypA", 36}, {"filter_bypB", 37},
    {"filter_bypC", 38}, {"filter_gain", 39}, {"multi_svf_bw", 42}, {"talk", 45}, {"sharp", 46},
    {"frm_size", 47}, {"freq1", 50}, {"bw1", 51}, {"gain1", 52}, {"freq2", 53}, {"bw2", 54}, {"gain2", 55},
    {"freq3", 56}, {"bw3", 57}, {"gain3", 58}, {"cutoffLP", 61}, {"cutoffHP", 62}, {"morph", 66}, {"dry", 67},
    {"drive", 70}, {"damping", 71}, {"gd_tone", 74}, {"gd_drive", 75}, {"gd_bass", 76}, {"gd_bright", 77},
    {"gd_clean", 78}, {"rt_speed", 81}, {"rt_balance", 82}, {"rt_accel_hi", 83}, {"rt_accel_lo", 84},
    {"rt_distance", 85}, {"rt_mix", 86}, {"cm_volume", 89}, {"cm_treble", 90}, {"cm_mid", 91}, {"cm_bass", 92},
    {"bx_prevolume", 95}, {"bx_master", 96}, {"bx_presence", 97}, {"bx_treble", 98}, {"bx_mid", 99},
    {"bx_bass", 100}, {"m6_pregainrhythm", 103}, {"m6_pregainlead", 104}, {"m6_bass", 105}, {"m6_mid", 106},
    {"m6_treble", 107}, {"m6_postgain", 108}, {"m6_resonance", 109}, {"m6_presence", 110},
    {"cn_normalvolume", 113}, {"cn_brilliantvolume", 114}, {"cn_bass", 115}, {"cn_treble", 116},
    {"cn_tonecut", 117}, {"cn_tremolospeed", 118}, {"cn_tremolodepth", 119}, {"eb_prenormal", 122},
    {"eb_preoverdrive", 123}, {"eb_master", 124}, {"eb_presence", 125}, {"eb_depth", 126}, {"eb_treble", 127},
    {"eb_mid", 128}, {"eb_bass", 129}, {"lx_volume", 132}, {"lx_distortion", 133}, {"lx_filter", 134},
    {"lx_bass", 135}, {"lx_balls", 136}, {"lx_treble", 137}, {"lx_tone", 138}, {"gx_volume", 141},
    {"gx_tone", 142}, {"gx_drive", 143}, {"gx_bass", 144}, {"gx_mid", 145}, {"gx_treble", 146},
    {"hw_pedal", 149}, {"cb_size", 152}, {"cb_air", 153}, {"cb_treble", 154}, {"cb_bass", 155}, {"bits", 158},
    {"frequency", 159}, {"noiseLevel", 160}, {"noiseColor", 161}, {"stereo", 164}, {"stereo_pan", 165},
    {"shape", 168}, {"comp_attack", 171}, {"comp_decay", 172}, {"threshold", 173}, {"ratio", 174},
    {"tape_gain", 177}, {"tape_warmth", 178}, {"tape_rolloff", 179}, {"trans_atk", 182}, {"trans_sus", 183},
    {"trans_gain", 184}, {"fbcomp_ingain", 187}, {"fbcomp_makeupgain", 188}, {"fbcomp_atk", 189},
    {"fbcomp_rel", 190}, {"fbcomp_ratio", 191}, {"fbcomp_mix", 192}, {"fbcomp_jembalo_macro", 193},
    {"divova_lf_gain", 196}, {"divova_lf_freq", 197}, {"divova_lmf_gain", 198}, {"divova_lmf_freq", 199},
    {"divova_lmf_q", 200}, {"divova_hmf_gain", 201}, {"divova_hmf_freq", 202}, {"divova_hmf_q", 203},
    {"divova_hf_gain", 204}, {"divova_hf_freq", 205}, {"dozevod_threshold", 208}, {"dozevod_makeup", 209},
    {"dozevod_attack", 210}, {"dozevod_release", 211}, {"dozevod_ratio", 212}, {"dozevod_mix", 213},
    {"lim_in_gain", 216}, {"lim_release", 217}, {"sp_offset_distance", 220}, {"sp_offset_azimuth", 221},
    {"sp_offset_x", 222}, {"sp_offset_y", 223}, {"sp_lfe_volume", 224}, {"sp_size", 225},
    {"sp_divergence", 226}, {"hilbertlimiter_threshold", 229}, {"hilbertlimiter_release", 230},
    {"hilbertlimiter_ceiling", 231}, {"spirale_rate", 234}, {"spirale_center", 235}, {"spirale_spread", 236},
    {"spirale_feedback", 237}, {"spirale_mix", 238}, {"spirale_notches", 239}, {"spirale_amount", 240},
    {"spirale_stereo", 241}, {"spirale_modmix", 242}, {"zephlan_amount", 245}, {"zephlan_pitch", 246},
    {"zephlan_rate", 247}, {"zephlan_width", 248}, {"zephlan_mix", 249}, {"zephlan_voices", 250},
    {"zephlan_feedback", 251}, {"zephlan_damping", 252}, {"zephlan_detune", 253}, {"zephlan_offset", 254},
    {"cantilo_amount", 257}, {"cantilo_rate", 258}, {"cantilo_delay", 259}, {"cantilo_voices", 260},
    {"cantilo_width", 261}, {"cantilo_feedback", 262}, {"cantilo_mix", 263}, {"torquon_input_trim", 266},
    {"torquon_saturation", 267}, {"torquon_compressor", 268}, {"torquon_character", 269}, {"torquon_mix", 270},
    {"torquon_attack", 271}, {"torquon_release", 272}, {"zezeded_knob1", 275}, {"zezeded_knob2", 276},
    {"zezeded_knob3", 277}, {"zezeded_knob4", 278}, {"zezeded_knob5", 279}, {"zezeded_knob6", 280},
    {"zezeded_knob7", 281}, {"zezeded_knob8", 282}, {"zezeded_knob9", 283}, {"zezeded_knob10", 284},
    {"sendlevel_0", 287}, {"sendlevel_1", 288}, {"sendlevel_2", 289}, {"sendlevel_3", 290},
    {"sendlevel_4", 291}, {"sendlevel_5", 292}, {"sendlevel_6", 293}, {"sendlevel_7", 294},
    {"sendlevel_0_and_1", 295}, {"sclevel_bus00", 304}, {"sclevel_bus01", 305}, {"sclevel_bus02", 306},
    {"sclevel_bus03", 307}, {"sclevel_bus04", 308}, {"sclevel_bus05", 309}, {"sclevel_bus06", 310},
    {"sclevel_bus07", 311}, {"sclevel_bus08", 312}, {"sclevel_bus09", 313}, {"sclevel_bus10", 314},
    {"sclevel_bus11", 315}, {"sclevel_bus12", 316}, {"sclevel_bus13", 317}, {"sclevel_bus14", 318},
    {"sclevel_bus15", 319}, {"sclevel_pgm", 320}, {"send_effect_on", 326}, {"send_effect_output_gain", 327},
    {"send_effect_output_gain_12", 328}, {"send_effect_dry_level", 329}, {"ch_depth", 333}, {"ch_speed", 334},
    {"ch_phase", 335}, {"fl_depth", 338}, {"fl_speed", 339}, {"fl_phase", 340}, {"fl_feedback", 341},
    {"fl_color", 342}, {"ph_depth", 345}, {"ph_speed", 346}, {"ph_phase", 347}, {"ph_feedback", 348},
    {"gn_gain", 351}, {"volume_12", 352}, {"rv_predelay", 355}, {"rv_size", 356}, {"rv_colour", 357},
    {"rv_stereo", 358}, {"rv_damping", 359}, {"qrv_revtime", 362}, {"qrv_size", 363}, {"qrv_damp", 364},
    {"qrv_mod", 365}, {"qrv_diff", 366}, {"qrv_predly", 367}, {"qrv_highcut", 368}, {"qrv_lowshelf", 369},
    {"qrv_stereo", 370}, {"edl_time", 373}, {"edl_feedback", 374}, {"edl_locut", 375}, {"edl_hicut", 376},
    {"edl_saturation", 377}, {"edl_tapeage", 378}, {"edl_tapeflutter", 379}, {"edl_quality", 380},
    {"edl_depth", 381}, {"edl_rate", 382}, {"edl_bbdtype", 383}, {"edl_diffamount", 384},
    {"edl_diffsize", 385}, {"edl_diffmovement", 386}, {"pr_decay", 389}, {"pr_lowshelf", 390},
    {"pr_hidamp", 391}, {"pr_predelay", 392}, {"pr_stereo", 393}, {"dl_time", 396}, {"dl_damping", 397},
    {"dl_pan", 398}, {"dl_feedback", 399}, {"irc_predelay", 402}, {"irc_length_ratio_er", 403},
    {"irc_freq_lowpass_er", 404}, {"irc_freq_highpass_er", 405}, {"irc_length_ratio_lr", 406},
    {"irc_freq_lowpass_lr", 407}, {"irc_freq_highpass_lr", 408}, {"volume", 411}, {"pan", 412}, {"tune", 413},
    {"dynamic_param", 415}, {"bus_volume", 418}, {"bus_pan", 419}, {"container_volume", 422},
    {"container_pan", 423}, {"container_aux_level_0", 425}, {"container_aux_level_1", 426},
    {"container_aux_level_2", 427}, {"container_aux_level_3", 428}, {"intmod_on", 431}, {"atk_curve", 433},
    {"attack", 434}, {"hold", 435}, {"decay", 436}, {"sustain", 437}, {"release", 438}, {"decay1", 441},
    {"break", 442}, {"decay2", 443}, {"glide_coef", 446}, {"lfo_delay", 449}, {"lfo_start_phase", 450},
    {"lfo_sine", 451}, {"lfo_rect", 452}, {"lfo_tri", 453}, {"lfo_saw", 454}, {"lfo_rand", 455},
    {"envf_attack", 458}, {"envf_release", 459}, {"envf_gain_boost", 460}, {"envf_adaption", 461},
    {"intmod_frequency", 464}, {"intmod_pulsewidth", 465}, {"mod_target_intensity", 469},
    {"intmod_intensity", 472}, {"extmod_intensity", 473},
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
constexpr int32_t kScriptSlots = 5;
constexpr int32_t kScriptControls = 512;
constexpr struct {
    const char* word;
    int32_t base;
} kScriptKinds[] = {{"knob", 712}, {"slider", 3274}, {"switch", 5836}};
constexpr size_t kScriptNameCount = std::size(kScriptKinds) * kScriptSlots * kScriptControls;

// The script-control names are made once and live until exit, so the
// registries may point at them like at the constant names.
const std::array<std::string, kScriptNameCount>& ScriptControlNames()
{
    static const auto names = [] {
        auto texts = std::make_unique<std::array<std::string, kScriptNameCount>>();
        size_t next = 0;
        for (int32_t n = 0; n < kScriptControls; ++n)
            for (int32_t s = 0; s < kScriptSlots; ++s)
                for (const auto& kind : kScriptKinds)
                    (*texts)[next++] = "pts_script_" + std::string(kind.word) + "_" + std::to_string(s) + "_" +
                                       std::to_string(n);
        return texts;
    }();
    return *names;
}

const BParameterNameRegistry& ActiveParameterRegistry()
{
    if (const BParameterNameRegistry* registry = gParameterNameRegistry)
        return *registry;
    static const std::unique_ptr<BParameterNameRegistry> standIn = [] {
        auto registry = std::make_unique<BParameterNameRegistry>();
        registry->RegisterEngineNames();
        return registry;
    }();
    return *standIn;
}

} // namespace

BParameterNameRegistry::BParameterNameRegistry() = default;

void BParameterNameRegistry::Register(const char* name, int32_t id)
{
    names_.emplace(name, id);
    reverse_[id] = name;
}

void BParameterNameRegistry::RegisterAlias(const char* name, int32_t id)
{
    aliases_.insert_or_assign(name, id);
}

int32_t BParameterNameRegistry::LookupId(std::string_view name) const
{
    if (const auto found = names_.find(name); found != names_.end())
        return found->second;
    if (const auto found = aliases_.find(name); found != aliases_.end())
        return found->second;
    return 0;
}

const char* BParameterNameRegistry::LookupName(int32_t id) const
{
    return id >= 0 && id < kIdCount ? reverse_[id] : nullptr;
}

void BParameterNameRegistry::RegisterEngineNames()
{
    for (const NamedParameter& entry : kParameterNames)
        Register(entry.name, entry.id);
    for (const NamedParameter& alias : kAliases)
        RegisterAlias(alias.name, alias.id);
    const auto& scriptNames = ScriptControlNames();
    size_t next = 0;
    for (int32_t n = 0; n < kScriptControls; ++n)
        for (int32_t s = 0; s < kScriptSlots; ++s)
            for (const auto& kind : kScriptKinds)
                Register(scriptNames[next++].c_str(), kind.base + kScriptControls * s + n);
}

void BuildParameterNameRegistry()
{
    if (gParameterNameRegistry != nullptr)
        return;
    // Published before it is filled; no reader exists yet.
    gParameterNameRegistry = new BParameterNameRegistry();
    gParameterNameRegistry->RegisterEngineNames();
}

void DestroyParameterNameRegistry()
{
    delete gParameterNameRegistry;
    gParameterNameRegistry = nullptr;
}

int32_t LookupParameterId(std::string_view name)
{
    return ActiveParameterRegistry().LookupId(name);
}

const char* LookupParameterName(int32_t id)
{
    return ActiveParameterRegistry().LookupName(id);
}

int32_t ParameterNameRegistry::FindId(std::string_view name)
{
    if (const int32_t id = LookupParameterId(name); id != 0)
        return id;
    int32_t id = 0;
    bool additive = true;
    LookupModTargetId(name, id, additive);
    return id;
}

/*
 * Lists, for each effect type, its first parameter id and the names of its parameters, as one
 * constant table handed out as a read-only view. A name's id is the first id plus its position in
 * the row: the last insert row starts at 275 and has ten names, so it ends at 284. The order of
 * names within a row is therefore part of the data, and inserting or removing one shifts the ids
 * of those after it. Nothing is built at run time and no state changes.
 */
#include "engine/parameters/EffectParameterNames.h"

#include "engine/parblocks/BParFX.h"

namespace {

// In the order of the effects' ids: the insert effects (66 to 284), then the
// send effects (333 to 408).
constexpr EffectParameterFamily kEffectParameterFamilies[] = {
    {BParFX::kDYX, 66, {"morph", "dry"}},
    {BParFX::kDistortion, 70, {"drive", "damping"}},
    {BParFX::kGrindle, 74, {"gd_tone", "gd_drive", "gd_bass", "gd_bright", "gd_clean"}},
    {BParFX::kRotator, 81, {"rt_speed", "rt_balance", "rt_accel_hi", "rt_accel_lo", "rt_distance", "rt_mix"}},
    {BParFX::kChimer, 89, {"cm_volume", "cm_treble", "cm_mid", "cm_bass"}},
    {BParFX::kBounder, 95, {"bx_prevolume", "bx_master", "bx_presence", "bx_treble", "bx_mid", "bx_bass"}},
    {BParFX::kMako62, 103, {"m6_pregainrhythm", "m6_pregainlead", "m6_bass", "m6_mid", "m6_treble", "m6_postgain",
      "m6_resonance", "m6_presence"}},
    {BParFX::kCrateon, 113, {"cn_normalvolume", "cn_brilliantvolume", "cn_bass", "cn_treble", "cn_tonecut",
      "cn_tremolospeed", "cn_tremolodepth"}},
    {BParFX::kEmberline, 122, {"eb_prenormal", "eb_preoverdrive", "eb_master", "eb_presence", "eb_depth", "eb_treble",
      "eb_mid", "eb_bass"}},
    {BParFX::kLynxa, 132, {"lx_volume", "lx_distortion", "lx_filter", "lx_bass", "lx_balls", "lx_treble", "lx_tone"}},
    {BParFX::kGnarlix, 141, {"gx_volume", "gx_tone", "gx_drive", "gx_bass", "gx_mid", "gx_treble"}},
    {BParFX::kHowlo, 149, {"hw_pedal"}},
    {BParFX::kCabinet, 152, {"cb_size", "cb_air", "cb_treble", "cb_bass"}},
    {BParFX::kLoFi, 158, {"bits", "frequency", "noiseLevel", "noiseColor"}},
    {BParFX::kStereoSpread, 164, {"stereo", "stereo_pan"}},
    {BParFX::kShaper, 168, {"shape"}},
    {BParFX::kCompressor, 171, {"comp_attack", "comp_decay", "threshold", "ratio"}},
    {BParFX::kTape, 177, {"tape_gain", "tape_warmth", "tape_rolloff"}},
    {BParFX::kTrans, 182, {"trans_atk", "trans_sus", "trans_gain"}},
    {BParFX::kFBComp, 187, {"fbcomp_ingain", "fbcomp_makeupgain", "fbcomp_atk", "fbcomp_rel", "fbcomp_ratio",
      "fbcomp_mix", "fbcomp_jembalo_macro"}},
    {BParFX::kDIVOVA, 196, {"divova_lf_gain", "divova_lf_freq", "divova_lmf_gain", "divova_lmf_freq", "divova_lmf_q",
      "divova_hmf_gain", "divova_hmf_freq", "divova_hmf_q", "divova_hf_gain", "divova_hf_freq"}},
    {BParFX::kSSLGBusComp, 208, {"dozevod_threshold", "dozevod_makeup", "dozevod_attack", "dozevod_release",
      "dozevod_ratio", "dozevod_mix"}},
    {BParFX::kLimiter, 216, {"lim_in_gain", "lim_release"}},
    {BParFX::kSurroundPanner, 220, {"sp_offset_distance", "sp_offset_azimuth", "sp_offset_x", "sp_offset_y",
      "sp_lfe_volume", "sp_size", "sp_divergence"}},
    {BParFX::kHilbertLimiter, 229, {"hilbertlimiter_threshold", "hilbertlimiter_release", "hilbertlimiter_ceiling"}},
    {BParFX::kSpirale, 234, {"spirale_rate", "spirale_center", "spirale_spread", "spirale_feedback", "spirale_mix",
      "spirale_notches", "spirale_amount", "spirale_stereo", "spirale_modmix"}},
    {BParFX::kZephlan, 245, {"zephlan_amount", "zephlan_pitch", "zephlan_rate", "zephlan_width", "zephlan_mix",
      "zephlan_voices", "zephlan_feedback", "zephlan_damping", "zephlan_detune", "zephlan_offset"}},
    {BParFX::kCantilo, 257, {"cantilo_amount", "cantilo_rate", "cantilo_delay", "cantilo_voices", "cantilo_width",
      "cantilo_feedback", "cantilo_mix"}},
    {BParFX::kTorquon, 266, {"torquon_input_trim", "torquon_saturation", "torquon_compressor", "torquon_character",
      "torquon_mix", "torquon_attack", "torquon_release"}},
    {BParFX::kCoreCell, 275, {"zezeded_knob1", "zezeded_knob2", "zezeded_knob3", "zezeded_knob4", "zezeded_knob5",
      "zezeded_knob6", "zezeded_knob7", "zezeded_knob8", "zezeded_knob9", "zezeded_knob10"}},
    {BParFX::kChorus, 333, {"ch_depth", "ch_speed", "ch_phase"}},
    {BParFX::kFlanger, 338, {"fl_depth", "fl_speed", "fl_phase", "fl_feedback", "fl_color"}},
    {BParFX::kPhaser, 345, {"ph_depth", "ph_speed", "ph_phase", "ph_feedback"}},
    {BParFX::kGainer, 351, {"gn_gain", "volume_12"}},
    {BParFX::kReverb, 355, {"rv_predelay", "rv_size", "rv_colour", "rv_stereo", "rv_damping"}},
    {BParFX::kQuorinReverb, 362, {"qrv_revtime", "qrv_size", "qrv_damp", "qrv_mod", "qrv_diff", "qrv_predly",
      "qrv_highcut", "qrv_lowshelf", "qrv_stereo"}},
    {BParFX::kEchoraDelay, 373, {"edl_time", "edl_feedback", "edl_locut", "edl_hicut", "edl_saturation",
      "edl_tapeage", "edl_tapeflutter", "edl_quality", "edl_depth", "edl_rate", "edl_bbdtype", "edl_diffamount",
      "edl_diffsize", "edl_diffmovement"}},
    {BParFX::kPlateReverb, 389, {"pr_decay", "pr_lowshelf", "pr_hidamp", "pr_predelay", "pr_stereo"}},
    {BParFX::kDelay, 396, {"dl_time", "dl_damping", "dl_pan", "dl_feedback"}},
    {BParFX::kIRC, 402, {"irc_predelay", "irc_length_ratio_er", "irc_freq_lowpass_er", "irc_freq_highpass_er",
      "irc_length_ratio_lr", "irc_freq_lowpass_lr", "irc_freq_highpass_lr"}},
};

} // namespace

// The view refers to a constant table with static lifetime, so callers may keep it and need not
// free it. Rows ascend by first id but do not cover every id. Within the insert range and within
// the send range, two ids lie between the last name of one row and the start of the next:
// Distortion names 70 and 71, and Grindle starts at 74. A lookup must therefore check that the id
// falls within the row's names, not just that it lies before the next row. Names follow no common
// prefix, as gn_gain and volume_12 share a row, so the effect cannot be read off the name.
std::span<const EffectParameterFamily> GetEffectParameterFamilies()
{
    return kEffectParameterFamilies;
}

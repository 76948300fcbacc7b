/*
 * Checks the two registries that translate stored names to ids and back, one for engine parameters
 * and one for modulation targets. Some tests fill a registry of their own; the others use the
 * published pair through the Lookup functions, which the included test environment builds before
 * the first test. The expected names are kept as text and split by NamesAndIds. The published pair
 * is shared by the whole program, so a test that destroys a registry must build it again before it
 * ends.
 */
#include "engine/parameters/EffectParameterNames.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterField.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/parameters/tests/NameRegistryTestEnvironment.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Stored names and their ids, written out independently of the registries'
// own tables: "name=id" tokens.
constexpr const char* kEngineObjectNamesText = R"(
smooth=2 formant=3 form=4 position=5 inharmonic=6 phase=7 phase_random=8 speed=9 grain_length=10
slice_attack=11 slice_release=12 transient_size=13 tm_envelope_order=14 tm_envelope_factor=15
insert_effect_on=20 insert_effect_output_gain=21 send_effect_on=326 send_effect_output_gain=327
send_effect_output_gain_12=328 send_effect_dry_level=329 cutoff=25 resonance=26 filter_ingain=27
multi_svf_bw=42 talk=45 sharp=46 frm_size=47 cutoffLP=61 cutoffHP=62 filter_shiftB=29 filter_shiftC=30
filter_resB=31 filter_resC=32 filter_typeA=33 filter_typeB=34 filter_typeC=35 filter_bypA=36 filter_bypB=37
filter_bypC=38 filter_gain=39 freq1=50 bw1=51 gain1=52 freq2=53 bw2=54 gain2=55 freq3=56 bw3=57 gain3=58
sendlevel_0=287 sendlevel_1=288 sendlevel_2=289 sendlevel_3=290 sendlevel_4=291 sendlevel_5=292
sendlevel_6=293 sendlevel_7=294 sendlevel_0_and_1=295 sclevel_bus00=304 sclevel_bus01=305 sclevel_bus02=306
sclevel_bus03=307 sclevel_bus04=308 sclevel_bus05=309 sclevel_bus06=310 sclevel_bus07=311 sclevel_bus08=312
sclevel_bus09=313 sclevel_bus10=314 sclevel_bus11=315 sclevel_bus12=316 sclevel_bus13=317 sclevel_bus14=318
sclevel_bus15=319 sclevel_pgm=320 volume=411 pan=412 tune=413 bus_volume=418 bus_pan=419 container_volume=422
container_pan=423 container_aux_level_0=425 container_aux_level_1=426 container_aux_level_2=427
container_aux_level_3=428 intmod_on=431 atk_curve=433 attack=434 hold=435 decay=436 sustain=437 release=438
decay1=441 break=442 decay2=443 glide_coef=446 lfo_delay=449 lfo_start_phase=450 lfo_sine=451 lfo_rect=452
lfo_tri=453 lfo_saw=454 lfo_rand=455 envf_attack=458 envf_release=459 envf_gain_boost=460 envf_adaption=461
intmod_frequency=464 intmod_pulsewidth=465 mod_target_intensity=469 intmod_intensity=472 extmod_intensity=473
dynamic_param=415)";

// An effect's names take a run of consecutive ids, followed by two ids without a name: morph=66
// and dry=67, then 68 and 69 free, then drive=70. Tokens are split at blanks, and the number of
// tokens is checked below, so a new name also changes that count.
constexpr const char* kEffectNamesText = R"(
morph=66 dry=67 drive=70 damping=71 gd_tone=74 gd_drive=75 gd_bass=76 gd_bright=77 gd_clean=78 rt_speed=81
rt_balance=82 rt_accel_hi=83 rt_accel_lo=84 rt_distance=85 rt_mix=86 cm_volume=89 cm_treble=90 cm_mid=91
cm_bass=92 bx_prevolume=95 bx_master=96 bx_presence=97 bx_treble=98 bx_mid=99 bx_bass=100 m6_pregainrhythm=103
m6_pregainlead=104 m6_bass=105 m6_mid=106 m6_treble=107 m6_postgain=108 m6_resonance=109 m6_presence=110
cn_normalvolume=113 cn_brilliantvolume=114 cn_bass=115 cn_treble=116 cn_tonecut=117 cn_tremolospeed=118
cn_tremolodepth=119 eb_prenormal=122 eb_preoverdrive=123 eb_master=124 eb_presence=125 eb_depth=126
eb_treble=127 eb_mid=128 eb_bass=129 lx_volume=132 lx_distortion=133 lx_filter=134 lx_bass=135 lx_balls=136
lx_treble=137 lx_tone=138 gx_volume=141 gx_tone=142 gx_drive=143 gx_bass=144 gx_mid=145 gx_treble=146
hw_pedal=149 cb_size=152 cb_air=153 cb_treble=154 cb_bass=155 bits=158 frequency=159 noiseLevel=160
noiseColor=161 stereo=164 stereo_pan=165 shape=168 comp_attack=171 comp_decay=172 threshold=173 ratio=174
tape_gain=177 tape_warmth=178 tape_rolloff=179 trans_atk=182 trans_sus=183 trans_gain=184 fbcomp_ingain=187
fbcomp_makeupgain=188 fbcomp_atk=189 fbcomp_rel=190 fbcomp_ratio=191 fbcomp_mix=192 fbcomp_jembalo_macro=193
divova_lf_gain=196 divova_lf_freq=197 divova_lmf_gain=198 divova_lmf_freq=199 divova_lmf_q=200
divova_hmf_gain=201 divova_hmf_freq=202 divova_hmf_q=203 divova_hf_gain=204 divova_hf_freq=205
dozevod_threshold=208 dozevod_makeup=209 dozevod_attack=210 dozevod_release=211 dozevod_ratio=212
dozevod_mix=213 lim_in_gain=216 lim_release=217 sp_offset_distance=220 sp_offset_azimuth=221 sp_offset_x=222
sp_offset_y=223 sp_lfe_volume=224 sp_size=225 sp_divergence=226 hilbertlimiter_threshold=229
hilbertlimiter_release=230 hilbertlimiter_ceiling=231 spirale_rate=234 spirale_center=235 spirale_spread=236
spirale_feedback=237 spirale_mix=238 spirale_notches=239 spirale_amount=240 spirale_stereo=241
spirale_modmix=242 zephlan_amount=245 zephlan_pitch=246 zephlan_rate=247 zephlan_width=248 zephlan_mix=249
zephlan_voices=250 zephlan_feedback=251 zephlan_damping=252 zephlan_detune=253 zephlan_offset=254
cantilo_amount=257 cantilo_rate=258 cantilo_delay=259 cantilo_voices=260 cantilo_width=261
cantilo_feedback=262 cantilo_mix=263 torquon_input_trim=266 torquon_saturation=267 torquon_compressor=268
torquon_character=269 torquon_mix=270 torquon_attack=271 torquon_release=272 zezeded_knob1=275
zezeded_knob2=276 zezeded_knob3=277 zezeded_knob4=278 zezeded_knob5=279 zezeded_knob6=280 zezeded_knob7=281
zezeded_knob8=282 zezeded_knob9=283 zezeded_knob10=284 ch_depth=333 ch_speed=334 ch_phase=335 fl_depth=338
fl_speed=339 fl_phase=340 fl_feedback=341 fl_color=342 ph_depth=345 ph_speed=346 ph_phase=347 ph_feedback=348
gn_gain=351 volume_12=352 rv_predelay=355 rv_size=356 rv_colour=357 rv_stereo=358 rv_damping=359
qrv_revtime=362 qrv_size=363 qrv_damp=364 qrv_mod=365 qrv_diff=366 qrv_predly=367 qrv_highcut=368
qrv_lowshelf=369 qrv_stereo=370 edl_time=373 edl_feedback=374 edl_locut=375 edl_hicut=376 edl_saturation=377
edl_tapeage=378 edl_tapeflutter=379 edl_quality=380 edl_depth=381 edl_rate=382 edl_bbdtype=383
edl_diffamount=384 edl_diffsize=385 edl_diffmovement=386 pr_decay=389 pr_lowshelf=390 pr_hidamp=391
pr_predelay=392 pr_stereo=393 dl_time=396 dl_damping=397 dl_pan=398 dl_feedback=399 irc_predelay=402
irc_length_ratio_er=403 irc_freq_lowpass_er=404 irc_freq_highpass_er=405 irc_length_ratio_lr=406
irc_freq_lowpass_lr=407 irc_freq_highpass_lr=408)";

// The modulation target kinds, in the order they are registered.
constexpr const char* kTargetNamesText = R"(
volume=2 pan=3 pitch=6 filterCutoff=27 filterQ=28 filterBandwidth=29 formantTalk=30 formantSize=31
formantSharp=32 formantShift=14 warpFactor=11 wavetablePosition=12 wavetableInharmonic=13 cutoffLP=50
cutoffHP=51 grainSize=15 grainSpeed=17 loopStart=7 loopLength=8 intensity=21 legacyAddIntensity=224
frequency=22 pulseWidth=23 startPhase=170 eqFreq1=34 eqBandWidth1=35 eqGain1=36 eqFreq2=37 eqBandWidth2=38
eqGain2=39 eqFreq3=40 eqBandWidth3=41 eqGain3=42 vfShift=45 vfType=46 vfBypass=47 sendLevel0=103
sendLevel1=104 sendLevel2=105 sendLevel3=106 sendLevel4=107 sendLevel5=108 sendLevel6=109 sendLevel7=110
scLevelB00=111 scLevelB01=112 scLevelB02=113 scLevelB03=114 scLevelB04=115 scLevelB05=116 scLevelB06=117
scLevelB07=118 scLevelB08=119 scLevelB09=120 scLevelB10=121 scLevelB11=122 scLevelB12=123 scLevelB13=124
scLevelB14=125 scLevelB15=126 scLevelPGM=127 distortionIntensity=58 howloPedal=55 dyx_morph=61 dyx_dry=62
grd_tone=65 grd_drive=66 divova_lf_gain=69 divova_lf_freq=70 divova_lmf_gain=71 divova_lmf_freq=72
divova_lmf_q=73 divova_hmf_gain=74 divova_hmf_freq=75 divova_hmf_q=76 divova_hf_gain=77 divova_hf_freq=78
tape_gain=81 tape_warmth=82 tape_hfrolloff=83 stereoSpreadIntensity=86 shaper=89 bitdepth=92 downsample=93
noiselevel=94 off_distance=97 off_azimuth=98 off_x=99 off_y=100 playPos=166 playDirection=167 ahdsr_attack=174
ahdsr_hold=175 ahdsr_decay=176 ahdsr_sustain=179 ahdsr_release=177 dbd_decay1=181 dbd_break=184 dbd_decay2=182
zq3_level1=186 zq3_level2=187 zq3_level3=188 zq3_level4=189 zq3_level5=190 zq3_level6=191 zq3_level7=192
zq3_level8=193 zq3_time1=196 zq3_time2=197 zq3_time3=198 zq3_time4=199 zq3_time5=200 zq3_time6=201
zq3_time7=202 zq3_time8=203 arp32step_v1=131 arp32step_v2=132 arp32step_v3=133 arp32step_v4=134
arp32step_v5=135 arp32step_v6=136 arp32step_v7=137 arp32step_v8=138 arp32step_v9=139 arp32step_v10=140
arp32step_v11=141 arp32step_v12=142 arp32step_v13=143 arp32step_v14=144 arp32step_v15=145 arp32step_v16=146
arp32step_v17=147 arp32step_v18=148 arp32step_v19=149 arp32step_v20=150 arp32step_v21=151 arp32step_v22=152
arp32step_v23=153 arp32step_v24=154 arp32step_v25=155 arp32step_v26=156 arp32step_v27=157 arp32step_v28=158
arp32step_v29=159 arp32step_v30=160 arp32step_v31=161 arp32step_v32=162)";

// Turns "smooth=2" into the pair smooth and 2. The order of the text is kept and so are
// duplicates, which lets the callers detect them.
std::vector<std::pair<std::string, int32_t>> NamesAndIds(const char* text)
{
    std::vector<std::pair<std::string, int32_t>> pairs;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        // Tokens need their equals sign. Without one, find gives npos, npos + 1 wraps to 0, and
        // stoi is handed the name and throws, which fails the test.
        const size_t equals = token.find('=');
        pairs.emplace_back(token.substr(0, equals), std::stoi(token.substr(equals + 1)));
    }
    return pairs;
}

// Uses registries of its own, so the result does not depend on the published pair. The count is
// 114 object names, 219 effect names and 3 * 5 * 512 = 7680 script control names, 8013 in all.
TEST(ParameterNameRegistry, BuiltRegistryHoldsEveryNameOnce)
{
    auto registry = std::make_unique<BParameterNameRegistry>();
    registry->RegisterEngineNames();
    EXPECT_EQ(registry->GetNameCount(), 8013u);
    // Aliases are counted apart and are not part of the 8013.
    EXPECT_EQ(registry->GetAliasCount(), 16u);
    int32_t named = 0;
    // Runs from one below the first id to one past the last, to cover lookups outside the range
    // too.
    for (int32_t id = -1; id <= BParameterNameRegistry::kIdCount; ++id) {
        if (const char* name = registry->LookupName(id)) {
            ++named;
            EXPECT_EQ(registry->LookupId(name), id) << name;
        }
    }
    // As many ids with a name as there are names means that no two names share an id.
    EXPECT_EQ(named, 8013);

    BModTargetNameRegistry targets;
    targets.RegisterEngineNames();
    EXPECT_EQ(targets.GetNameCount(), 147u);
    for (int32_t id = -1; id <= BModTargetNameRegistry::kKindCount; ++id) {
        if (const char* name = targets.LookupName(id)) {
            int32_t found = 0;
            // Starts as false, so that the true expected below must have been written by the
            // lookup.
            bool additive = false;
            EXPECT_TRUE(targets.LookupId(name, found, additive));
            EXPECT_EQ(found, id) << name;
            EXPECT_TRUE(additive);
        }
    }
}

TEST(ParameterNameRegistry, EngineParameterNamesAliasesAndScriptControls)
{
    // An id of 0 means that the name is unknown. Several aliases may lead to one id: rv_return and
    // ch_return both give 327, dist_output and compressor_output both 21. Script names count by
    // slot and index, so slider 300 of script 2 is 3274 + 2 * 512 + 300 = 4598.
    const struct {
        const char* name;
        int32_t id;
    } byName[] = {{"cutoff", 25}, {"atk_curve", 433}, {"atkCurve", 433}, {"sendlevel_0", 287}, {"dl_send", 287},
                  {"rv_return", 327}, {"dist_output", 21}, {"dynamic_param", 415}, {"volume", 411},
                  {"noiseLevel", 160}, {"zezeded_knob10", 284}, {"pts_script_knob_0_0", 712},
                  {"pts_script_slider_2_300", 4598}, {"pts_script_switch_4_511", 8395},
                  {"pts_script_knob_1_0", 1224}, {"pts_script_switch_2_220", 7080}, {"gd_drive", 75},
                  {"drive", 70}, {"gx_drive", 143}, {"tape_rolloff", 179}, {"ch_return", 327},
                  {"compressor_output", 21},
                  // Exact matches only: labels, case, blanks and indexes past the last.
                  {"Cutoff", 0}, {"", 0}, {"atk_Curve", 0}, {"intmod_intensity ", 0}, {"sendlevel_8", 0},
                  {"sclevel_bus16", 0}, {"container_aux_level_4", 0}, {"pts_script_knob_0_512", 0},
                  {"pts_script_knob_5_0", 0}, {"Volume", 0}, {"Drive", 0}, {"GD_DRIVE", 0}, {"gd_drive ", 0},
                  // The modulation-target spellings of the same effects are not engine parameter names.
                  {"noiselevel", 0}, {"tape_hfrolloff", 0}, {"grd_drive", 0}, {"filterCutoff", 0},
                  // Script controls: a leading zero, the XY pad word, capitals, a trailing blank.
                  {"pts_script_knob_0_01", 0}, {"pts_script_xy_0_0", 0}, {"PTS_SCRIPT_KNOB_0_0", 0},
                  {"pts_script_knob_0_0 ", 0}, {"pts_script_sendlevel_0", 0}};
    for (const auto& c : byName)
        EXPECT_EQ(LookupParameterId(c.name), c.id) << c.name;

    // From id to name the answer is the primary name, not an alias: 287 gives sendlevel_0 although
    // dl_send finds it too, and 433 gives atk_curve and not atkCurve.
    const struct {
        int32_t id;
        const char* name;
    } byId[] = {{25, "cutoff"}, {433, "atk_curve"}, {287, "sendlevel_0"}, {21, "insert_effect_output_gain"},
                {327, "send_effect_output_gain"}, {712, "pts_script_knob_0_0"}, {8395, "pts_script_switch_4_511"},
                {1223, "pts_script_knob_0_511"}, {3274, "pts_script_slider_0_0"}, {7884, "pts_script_switch_4_0"},
                {75, "gd_drive"}, {288, "sendlevel_1"}};
    for (const auto& c : byId) {
        ASSERT_NE(LookupParameterName(c.id), nullptr) << c.id;
        EXPECT_EQ(std::string(LookupParameterName(c.id)), c.name);
    }
    // An id can be in use and still have no name: 16 and 321 belong to parameter families, and
    // 10957 is an XY pad control. Callers must be ready for null even for a valid id.
    for (int32_t id : {0,    1,    16,   22,   296,  303,  321,  330,  424,  17,   63,   414,  471,  68,
                       227,  336,  401,  65,   285,  286,  331,  332,  409,  410,  711,  3272, 3273, 5834, 5835, 8396, 8397, 8398, 10957, 10958, 10959, 10960, -1})
        EXPECT_EQ(LookupParameterName(id), nullptr) << id;
}

// The two directions treat duplicates differently. From text to id the first registration wins;
// from id to name each id keeps the text it was registered with. For aliases the last registration
// wins.
TEST(ParameterNameRegistry, RegisteringAgainKeepsTheFirstIdAndTheLastName)
{
    auto registry = std::make_unique<BParameterNameRegistry>();
    // Two arrays with equal text but different addresses, so the test can tell which of them the
    // registry gives back.
    static const char first[] = "cutoff";
    static const char again[] = "cutoff";
    registry->Register(first, 25);
    registry->Register(again, 26);
    EXPECT_EQ(registry->LookupId("cutoff"), 25);
    // Compares addresses, not text. The registry hands out the very pointer it was given, so a
    // registered name has to outlive the registry.
    EXPECT_EQ(registry->LookupName(26), again);
    registry->RegisterAlias("old", 3);
    registry->RegisterAlias("old", 4);
    // The later alias replaces the earlier one, unlike a primary name.
    EXPECT_EQ(registry->LookupId("old"), 4);
    // A primary name hides an alias of the same text.
    registry->RegisterAlias("cutoff", 99);
    // 25 and not 99, because primary names are searched before aliases.
    EXPECT_EQ(registry->LookupId("cutoff"), 25);
}

// Older names lead to the kind of their present counterpart, and the flag tells whether the target
// is additive; intensity_upper is the one case here where it is false. An unknown name still
// writes both outputs, 0 and true, so a caller has to look at the returned bool.
TEST(ModTargetNameRegistry, OlderNamesAndTheAdditiveFlag)
{
    const struct {
        const char* name;
        int32_t id;
        bool found;
        bool additive;
    } cases[] = {{"intensity", 21, true, true}, {"intensity_nc", 21, true, true},
                 {"intensity_upper", 21, true, false}, {"sendLevelReverb", 107, true, true},
                 {"sendLevelDelay", 103, true, true}, {"legacyAddIntensity", 224, true, true},
                 {"grd_tone", 65, true, true}, {"filterQ", 28, true, true},
                 // Older engine tables spelled the overdrive pedal's targets "grnd_".
                 {"grnd_tone", 65, true, true}, {"grnd_drive", 66, true, true}, {"grnd_Tone", 0, false, true},
                 {"Volume", 0, false, true}, {"volume ", 0, false, true}, {"INTENSITY_UPPER", 0, false, true},
                 {"", 0, false, true}, {"sendLevel8", 0, false, true}, {"scLevelB16", 0, false, true}};
    for (const auto& c : cases) {
        // -5 is neither a kind nor the 0 of an unknown name, so an output left unwritten shows up.
        int32_t id = -5;
        bool additive = false;
        EXPECT_EQ(LookupModTargetId(c.name, id, additive), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(additive, c.additive) << c.name;
    }
    // The way back gives the present name and not the older one: 107 is sendLevel4 although
    // sendLevelReverb finds it, and 65 is grd_tone and not grnd_tone.
    EXPECT_EQ(std::string(LookupModTargetName(107)), "sendLevel4");
    EXPECT_EQ(std::string(LookupModTargetName(224)), "legacyAddIntensity");
    EXPECT_EQ(std::string(LookupModTargetName(103)), "sendLevel0");
    EXPECT_EQ(std::string(LookupModTargetName(21)), "intensity");
    EXPECT_EQ(std::string(LookupModTargetName(65)), "grd_tone");
    EXPECT_EQ(std::string(LookupModTargetName(66)), "grd_drive");
    // Covers gaps inside the range, such as 26 and 128, as well as numbers outside it.
    for (int32_t id : {0, 1, 26, 128, 204, 223, 225, 10000, -1})
        EXPECT_EQ(LookupModTargetName(id), nullptr) << id;
}

// Seventeen texts are names in both registries, each with its own id there;
// a lookup in one never answers with the other's id.
TEST(ParameterNameRegistry, NamesInBothRegistriesKeepEachRegistrysId)
{
    // Maps a text to its parameter id and its target kind, in that order.
    std::map<std::string, std::pair<int32_t, int32_t>> shared;
    // Takes the name of each target kind and asks the parameter registry for the same text. The
    // answer 0 means that the text is not known there, so it is left out. volume, for example, is
    // kind 2 here and parameter 411 there.
    for (int32_t kind = 0; kind < BModTargetNameRegistry::kKindCount; ++kind)
        if (const char* name = LookupModTargetName(kind))
            if (const int32_t id = LookupParameterId(name); id != 0)
                shared[name] = {id, kind};
    const std::map<std::string, std::pair<int32_t, int32_t>> expected = {
        {"volume", {411, 2}},          {"pan", {412, 3}},
        {"frequency", {159, 22}},      {"cutoffLP", {61, 50}},
        {"cutoffHP", {62, 51}},        {"tape_gain", {177, 81}},
        {"tape_warmth", {178, 82}},    {"divova_lf_gain", {196, 69}},
        {"divova_lf_freq", {197, 70}}, {"divova_lmf_gain", {198, 71}},
        {"divova_lmf_freq", {199, 72}}, {"divova_lmf_q", {200, 73}},
        {"divova_hmf_gain", {201, 74}}, {"divova_hmf_freq", {202, 75}},
        {"divova_hmf_q", {203, 76}},   {"divova_hf_gain", {204, 77}},
        {"divova_hf_freq", {205, 78}},
    };
    // Compares the whole map, so a newly shared name fails the test just as a lost one does.
    // Giving a parameter a name that is already a target name means adding it to this list.
    EXPECT_EQ(shared, expected);
    // The loop above went from kind to name on the target side. This one goes from name to kind,
    // so both directions are covered for the shared texts.
    for (const auto& [name, ids] : expected) {
        int32_t kind = 0;
        bool additive = false;
        EXPECT_TRUE(LookupModTargetId(name, kind, additive));
        EXPECT_EQ(kind, ids.second) << name;
        EXPECT_EQ(LookupParameterId(name), ids.first) << name;
    }
}

// Every name of the engine's objects, of the effects and of the script
// controls finds its id, that id gives the name back, and no other id of the
// whole range has one.
TEST(ParameterNameRegistry, EveryParameterNameRoundTripsAndNoOtherIdHasOne)
{
    // Keyed by id, so that two names claiming one id collide on insertion.
    std::map<int32_t, std::string> expected;
    const auto objectNames = NamesAndIds(kEngineObjectNamesText);
    const auto effectNames = NamesAndIds(kEffectNamesText);
    // Guards the texts above: a token lost or added by an edit shows up here first.
    EXPECT_EQ(objectNames.size(), 114u);
    EXPECT_EQ(effectNames.size(), 219u);
    // emplace reports false when the id is already taken, by an earlier name of the same list or
    // of the other one.
    for (const auto& list : {objectNames, effectNames})
        for (const auto& [name, id] : list)
            EXPECT_TRUE(expected.emplace(id, name).second) << id;
    const struct {
        const char* word;
        int32_t base;
    } kinds[] = {{"knob", 712}, {"slider", 3274}, {"switch", 5836}};
    // Builds the script names by the rule the registry has to follow: base plus 512 times the slot
    // plus the index. pts_script_switch_2_220 is 5836 + 1024 + 220 = 7080.
    for (const auto& kind : kinds)
        for (int32_t slot = 0; slot < 5; ++slot)
            for (int32_t index = 0; index < 512; ++index)
                EXPECT_TRUE(expected
                                .emplace(kind.base + 512 * slot + index, "pts_script_" + std::string(kind.word) + "_" +
                                                                             std::to_string(slot) + "_" +
                                                                             std::to_string(index))
                                .second);
    // 114 + 219 + 7680. Fatal, because the sweep below would report errors of the list as errors
    // of the registry.
    ASSERT_EQ(expected.size(), 8013u);

    // Counts what went wrong, so the sweep can stop early.
    int32_t mismatches = 0;
    for (int32_t id = -1; id <= BParameterNameRegistry::kIdCount; ++id) {
        const char* name = LookupParameterName(id);
        const auto found = expected.find(id);
        if (found == expected.end()) {
            // An id outside the expected set must have no name, which also covers the gaps between
            // the blocks and both ends of the range.
            mismatches += name != nullptr;
            EXPECT_EQ(name, nullptr) << id;
            continue;
        }
        // The null check comes first, because a std::string must not be compared with a null
        // pointer.
        const bool same = name != nullptr && found->second == name;
        mismatches += !same;
        EXPECT_TRUE(same) << id << " " << found->second;
        // Keeps the output readable: a block of names shifted by one id would otherwise report
        // hundreds of failures.
        if (mismatches > 20)
            break;
        // The same pair the other way round, from the expected text to the id.
        mismatches += LookupParameterId(found->second) != id;
        EXPECT_EQ(LookupParameterId(found->second), id) << found->second;
    }
}

// Each effect family's names lead to ids that the engine resolves for that
// effect kind alone, in consecutive order, with the two ids after the family
// free.
TEST(ParameterNameRegistry, EffectNamesBelongToTheirEffectKind)
{
    size_t names = 0;
    std::set<int32_t> kinds;
    // One block with default contents serves for all families. A field is located even though the
    // block is not of the family's kind; requiredType tells which kind it belongs to.
    BParFX slot;
    for (const EffectParameterFamily& family : GetEffectParameterFamilies()) {
        // An effect kind listed in two families fails here.
        EXPECT_TRUE(kinds.insert(family.effectKind).second) << family.effectKind;
        int32_t id = family.firstId;
        for (const char* name : family.names) {
            EXPECT_EQ(LookupParameterId(name), id) << name;
            const BParameterField field = LocateEffectValue(slot, id);
            EXPECT_TRUE(field.IsValid()) << name;
            // Ties the two tables together: the kind under which a name is listed must be the kind
            // under which the engine resolves its id.
            EXPECT_EQ(field.requiredType, family.effectKind) << name;
            ++id;
            ++names;
        }
        // After the loop id is one past the family's last name. With morph and dry at 66 and 67 it
        // is 68, so 68 and 69 are checked.
        EXPECT_EQ(LookupParameterName(id), nullptr) << family.firstId;
        EXPECT_EQ(LookupParameterName(id + 1), nullptr) << family.firstId;
    }
    // 219 is also the number of tokens in kEffectNamesText, so the families and that list have to
    // grow together.
    EXPECT_EQ(kinds.size(), 40u);
    EXPECT_EQ(names, 219u);
}

// Every target name finds its kind with the flag set, and the kind gives the
// name back; no other kind has one.
TEST(ModTargetNameRegistry, EveryTargetNameRoundTripsAndNoOtherKindHasOne)
{
    const auto targets = NamesAndIds(kTargetNamesText);
    // Fatal, since a wrong list would make the sweep below meaningless.
    ASSERT_EQ(targets.size(), 147u);
    std::map<int32_t, std::string> byKind;
    for (const auto& [name, kind] : targets) {
        // Two names for one kind would collide here. Older spellings such as grnd_tone are
        // therefore kept out of the list and tested on their own.
        EXPECT_TRUE(byKind.emplace(kind, name).second) << kind;
        // -1 is not a kind, so a lookup that does not write its result is noticed.
        int32_t found = -1;
        bool additive = false;
        EXPECT_TRUE(LookupModTargetId(name, found, additive)) << name;
        EXPECT_EQ(found, kind) << name;
        EXPECT_TRUE(additive) << name;
    }
    // Covers one number beyond each end. A kind missing from the list must give null, so a target
    // added to the engine needs its token in kTargetNamesText.
    for (int32_t kind = -1; kind <= BModTargetNameRegistry::kKindCount; ++kind) {
        const char* name = LookupModTargetName(kind);
        const auto found = byKind.find(kind);
        if (found == byKind.end())
            EXPECT_EQ(name, nullptr) << kind;
        else
            EXPECT_TRUE(name != nullptr && found->second == name) << kind;
    }
}

// The test program builds both registries as the application does at start-up.
// Without them every lookup answers as for a name or id nobody knows.
TEST(ParameterNameRegistry, WithoutTheRegistriesLookupsFindNothing)
{
    // Needs the test environment. If it did not run, the test ends here, before anything is
    // destroyed.
    ASSERT_NE(gParameterNameRegistry, nullptr);
    ASSERT_NE(gModTargetNameRegistry, nullptr);
    // Destroyed in reverse of the build order. From here to the rebuild the checks are non-fatal,
    // so a failure among them cannot leave the program without registries for the tests that
    // follow.
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();
    EXPECT_EQ(gModTargetNameRegistry, nullptr);
    EXPECT_EQ(gParameterNameRegistry, nullptr);
    // A second destroy does nothing.
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();

    // A primary name and an alias both give 0, the same as an unknown name.
    EXPECT_EQ(LookupParameterId("cutoff"), 0);
    EXPECT_EQ(LookupParameterId("rv_send"), 0);
    EXPECT_EQ(LookupParameterName(25), nullptr);
    int32_t id = -5;
    bool additive = false;
    // Both outputs are still written, with the values an unknown name gets: 0 and true.
    EXPECT_FALSE(LookupModTargetId("volume", id, additive));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(additive);
    // Without a registry the older names are unknown as well, so the lookup reports failure.
    EXPECT_FALSE(LookupModTargetId("intensity_upper", id, additive));
    EXPECT_EQ(LookupModTargetName(2), nullptr);

    // Needed by later tests, which look names up in the published pair.
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    // Kept for comparison with the pointer after the second build.
    const BParameterNameRegistry* built = gParameterNameRegistry;
    ASSERT_NE(built, nullptr);
    ASSERT_NE(gModTargetNameRegistry, nullptr);
    EXPECT_EQ(built->GetNameCount(), 8013u);
    EXPECT_EQ(built->GetAliasCount(), 16u);
    // An alias and the last of the step targets, to show that the rebuilt registries are complete
    // and not just present.
    EXPECT_EQ(LookupParameterId("rv_send"), 291);
    EXPECT_TRUE(LookupModTargetId("arp32step_v32", id, additive));
    EXPECT_EQ(id, 162);
    // A second build keeps the published registry.
    BuildParameterNameRegistry();
    // The same address, so pointers taken before a repeated build stay valid.
    EXPECT_EQ(gParameterNameRegistry, built);
}

// Published at start-up and filled by the first lookup: threads that ask at
// once all find the names, and a fresh build counts them before any lookup.
TEST(ParameterNameRegistry, TheFirstLookupsFillThePublishedRegistry)
{
    // Starts from a fresh registry, because lookups in earlier tests may already have filled the
    // published one.
    DestroyParameterNameRegistry();
    BuildParameterNameRegistry();
    // Sized before the threads start and never resized, so each thread writes to an element of its
    // own and needs no lock.
    std::vector<int32_t> found(8, 0);
    std::vector<std::thread> threads;
    // The index is captured by value, as the loop changes it while the threads run; the vector is
    // captured by reference to collect the results.
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&found, t] { found[t] = LookupParameterId("rv_send"); });
    // found may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    // Every thread must see the finished registry. One that looked into a half-filled one would
    // have got 0.
    EXPECT_EQ(found, std::vector<int32_t>(8, 291));
    // "rv_send" is an older name: the id's own name leads back to it.
    ASSERT_NE(LookupParameterName(291), nullptr);
    EXPECT_EQ(LookupParameterId(LookupParameterName(291)), 291);

    DestroyParameterNameRegistry();
    BuildParameterNameRegistry();
    // No lookup comes before this call, so asking for the count must itself see to the filling.
    // The test leaves a built registry behind for the tests after it.
    EXPECT_EQ(gParameterNameRegistry->GetNameCount(), 8013u);
}

} // namespace

/* The version-1 text patch and the kit patch: a fixed element and attribute order.
   A damaged V element is skipped by the error rule; damage anywhere else ends the parse.
   Header callbacks take their attributes from the parser's value stack; every other
   element is handed to the dispatcher with its level, code, pairs and header strings,
   right after its end tag. */
%define api.pure full
%define api.prefix {ts1patch}
%define api.token.prefix {TS1_}
%define parse.error simple
%parse-param {BPatchParser& P}
%lex-param {BPatchParser& P}

%code requires {
#include "formats/patch/Ts2AttrList.h"
class BPatchParser;
struct Ts1Element;
}

%code provides {
// 0 accepted, 1 stopped at an error, 2 parser stack exhausted.
int ParseTs1Patch(BPatchParser& parser);
}

%code {
#include "formats/patch/LegacyPatchReader.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 1000

namespace {

int ts1patchlex(TS1PATCHSTYPE* value, BPatchParser& P)
{
    const char* text = nullptr;
    const int token = P.NextToken(&text);
    value->str = text;
    return token;
}

void ts1patcherror(BPatchParser& P, const char* message)
{
    P.OnParseError(message);
}

Ts2AttrList* Ts1List(Ts2Attr first)
{
    auto* list = new Ts2AttrList;
    if (first.name != nullptr)
        list->attrs.push_back(first);
    return list;
}

Ts2AttrList* Ts1Add(Ts2AttrList* list, Ts2Attr attr)
{
    if (attr.name != nullptr)
        list->attrs.push_back(attr);
    return list;
}

// The second list's pairs behind the first's; either may be null.
Ts2AttrList* Ts1Join(Ts2AttrList* list, Ts2AttrList* other)
{
    if (list == nullptr)
        return other;
    if (other != nullptr) {
        list->attrs.insert(list->attrs.end(), other->attrs.begin(), other->attrs.end());
        delete other;
    }
    return list;
}

Ts1Element* Ts1Make(Ts2AttrList* list, const char* version, const char* index = nullptr)
{
    auto* element = new Ts1Element;
    element->list.reset(list);
    element->version = version;
    element->index = index;
    return element;
}

void Ts1Dispatch(BPatchParser& P, int32_t level, int32_t code, Ts1Element* element)
{
    P.BuildObject(level, code, std::unique_ptr<Ts1Element>(element));
}

} // namespace
}

%union {
    const char* str;
    Ts2Attr attr;
    Ts2AttrList* list;
    Ts1Element* element;
}

%destructor { delete $$; } <list> <element>

%token DECL_OPEN DECL_CLOSE LT LT_SLASH GT SLASH_GT EQ
%token <str> STRING
%token K_xml K_OvSS_Bank K_OvSS_Program K_OvSS_Group K_OvSS_Zone K_OvSS_IntMod K_OvSS_ExtMod
%token K_OvSS_StatMod K_OvSS_Preset K_V K_Parameters K_Sample K_SendLevels K_Groups K_Zones K_Loops
%token K_Loop K_Polyphony K_VoiceGroup K_GroupStart K_StartCriteria K_IntModulators K_ExtModulators
%token K_StatModulators K_PlayPosOffset K_LoopOffset K_Filter K_Grain K_ModTable K_Automation
%token K_AutObj K_FXCompressor K_FXInverter K_FXLoFi K_FXShaper K_FXStereo K_FXFilter K_FXDistortion
%token K_FXDelay K_FXChorus K_FXFlanger K_FXPhaser K_FXReverb K_LFO K_Envelope K_Arpegg K_EnvFollow
%token K_Glide K_XSync K_JembaloPatch K_SampleSlot
%token A_name A_index A_type A_groupIdx A_version A_value A_file A_lowVelo A_highVelo A_layerVolume
%token C_label C_volume C_pan C_output C_muteGroup C_midiChannel C_rootKey C_status C_lowKey
%token C_highKey C_vattack C_vhold C_vdecay C_vsustain C_vrelease C_pdecay1 C_pdecay2 C_pbreak
%token C_pamount C_pitch C_fxstart C_fxlength C_fxcount C_sstart C_fxstartUnit C_fxlengthUnit
%token C_sstartUnit C_tuningUnit C_masterAmount C_modPresetName C_modSrc0 C_modSrc1 C_modSrc2
%token C_modSrc3 C_modSrc4 C_modSrc5 C_modSrc6 C_modSrc7 C_modDest0 C_modDest1 C_modDest2 C_modDest3
%token C_modDest4 C_modDest5 C_modDest6 C_modDest7 C_modAmt0 C_modAmt1 C_modAmt2 C_modAmt3 C_modAmt4
%token C_modAmt5 C_modAmt6 C_modAmt7 C_waveshaper C_bitreduction

%type <str> a_name a_index a_type a_groupIdx a_version a_value a_volume a_file a_lowVelo a_highVelo a_layerVolume
%type <attr> v v_item cell_attr
%type <list> vlist parameters sample_v1 cell_attrs
%type <element> e_play_pos_offset e_loop_offset e_send_levels e_grain e_filter e_fx_compressor
%type <element> e_fx_inverter e_fx_lo_fi e_fx_shaper e_fx_stereo e_fx_distortion e_fx_delay
%type <element> e_fx_chorus e_fx_flanger e_fx_phaser e_fx_reverb e_mod_table e_fx_filter e_aut_obj
%type <element> e_voice_group e_start_criteria e_loop e_int_mod e_mod_kind e_ext_mod e_stat_mod

%%

document: DECL_OPEN K_xml a_version DECL_CLOSE top ;

top: bank | program | preset | kit ;

a_name: A_name EQ STRING { $$ = $3; } ;
a_index: A_index EQ STRING { $$ = $3; } ;
a_type: A_type EQ STRING { $$ = $3; } ;
a_groupIdx: A_groupIdx EQ STRING { $$ = $3; } ;
a_version: A_version EQ STRING { $$ = $3; } ;
a_value: A_value EQ STRING { $$ = $3; } ;
a_volume: C_volume EQ STRING { $$ = $3; } ;
a_file: A_file EQ STRING { $$ = $3; } ;
a_lowVelo: A_lowVelo EQ STRING { $$ = $3; } ;
a_highVelo: A_highVelo EQ STRING { $$ = $3; } ;
a_layerVolume: A_layerVolume EQ STRING { $$ = $3; } ;

/* --- Parameters */

v:
    LT K_V a_name a_value SLASH_GT { $$ = Ts2Attr{$3, $4}; }
  | LT K_V a_name a_value GT LT_SLASH K_V GT { $$ = Ts2Attr{$3, $4}; }
;

/* A damaged V element contributes nothing. Lists handed on by a mid-rule action
   are cleared there, so that an error later in the rule does not free them again. */
v_item:
    v { $$ = $1; }
  | error { $$ = Ts2Attr{nullptr, nullptr}; }
;

vlist:
    v_item { $$ = Ts1List($1); }
  | vlist v_item { $$ = Ts1Add($1, $2); }
;

parameters: LT K_Parameters GT vlist LT_SLASH K_Parameters GT { $$ = $4; } ;

/* --- Simple elements: a version, then pairs or nothing */

e_play_pos_offset:
    LT K_PlayPosOffset a_version GT vlist LT_SLASH K_PlayPosOffset GT { $$ = Ts1Make($5, $3); }
  | LT K_PlayPosOffset a_version GT LT_SLASH K_PlayPosOffset GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_PlayPosOffset a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_loop_offset:
    LT K_LoopOffset a_version GT vlist LT_SLASH K_LoopOffset GT { $$ = Ts1Make($5, $3); }
  | LT K_LoopOffset a_version GT LT_SLASH K_LoopOffset GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_LoopOffset a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_send_levels:
    LT K_SendLevels a_version GT vlist LT_SLASH K_SendLevels GT { $$ = Ts1Make($5, $3); }
  | LT K_SendLevels a_version GT LT_SLASH K_SendLevels GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_SendLevels a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_grain:
    LT K_Grain a_version GT vlist LT_SLASH K_Grain GT { $$ = Ts1Make($5, $3); }
  | LT K_Grain a_version GT LT_SLASH K_Grain GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_Grain a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_filter:
    LT K_Filter a_version GT vlist LT_SLASH K_Filter GT { $$ = Ts1Make($5, $3); }
  | LT K_Filter a_version GT LT_SLASH K_Filter GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_Filter a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_compressor:
    LT K_FXCompressor a_version GT vlist LT_SLASH K_FXCompressor GT { $$ = Ts1Make($5, $3); }
  | LT K_FXCompressor a_version GT LT_SLASH K_FXCompressor GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXCompressor a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_inverter:
    LT K_FXInverter a_version GT vlist LT_SLASH K_FXInverter GT { $$ = Ts1Make($5, $3); }
  | LT K_FXInverter a_version GT LT_SLASH K_FXInverter GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXInverter a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_lo_fi:
    LT K_FXLoFi a_version GT vlist LT_SLASH K_FXLoFi GT { $$ = Ts1Make($5, $3); }
  | LT K_FXLoFi a_version GT LT_SLASH K_FXLoFi GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXLoFi a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_shaper:
    LT K_FXShaper a_version GT vlist LT_SLASH K_FXShaper GT { $$ = Ts1Make($5, $3); }
  | LT K_FXShaper a_version GT LT_SLASH K_FXShaper GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXShaper a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_stereo:
    LT K_FXStereo a_version GT vlist LT_SLASH K_FXStereo GT { $$ = Ts1Make($5, $3); }
  | LT K_FXStereo a_version GT LT_SLASH K_FXStereo GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXStereo a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_distortion:
    LT K_FXDistortion a_version GT vlist LT_SLASH K_FXDistortion GT { $$ = Ts1Make($5, $3); }
  | LT K_FXDistortion a_version GT LT_SLASH K_FXDistortion GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXDistortion a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_delay:
    LT K_FXDelay a_version GT vlist LT_SLASH K_FXDelay GT { $$ = Ts1Make($5, $3); }
  | LT K_FXDelay a_version GT LT_SLASH K_FXDelay GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXDelay a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_chorus:
    LT K_FXChorus a_version GT vlist LT_SLASH K_FXChorus GT { $$ = Ts1Make($5, $3); }
  | LT K_FXChorus a_version GT LT_SLASH K_FXChorus GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXChorus a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_flanger:
    LT K_FXFlanger a_version GT vlist LT_SLASH K_FXFlanger GT { $$ = Ts1Make($5, $3); }
  | LT K_FXFlanger a_version GT LT_SLASH K_FXFlanger GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXFlanger a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_phaser:
    LT K_FXPhaser a_version GT vlist LT_SLASH K_FXPhaser GT { $$ = Ts1Make($5, $3); }
  | LT K_FXPhaser a_version GT LT_SLASH K_FXPhaser GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXPhaser a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_fx_reverb:
    LT K_FXReverb a_version GT vlist LT_SLASH K_FXReverb GT { $$ = Ts1Make($5, $3); }
  | LT K_FXReverb a_version GT LT_SLASH K_FXReverb GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_FXReverb a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

e_mod_table:
    LT K_ModTable a_version GT vlist LT_SLASH K_ModTable GT { $$ = Ts1Make($5, $3); }
  | LT K_ModTable a_version GT LT_SLASH K_ModTable GT { $$ = Ts1Make(nullptr, $3); }
  | LT K_ModTable a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); }
;

/* The inner filter's pairs follow the effect's own; its version is the second one. */
e_fx_filter:
    LT K_FXFilter a_version GT vlist e_filter LT_SLASH K_FXFilter GT
        { $$ = Ts1Make(Ts1Join($5, $6->list.release()), $3); $$->kindVersion = $6->version; delete $6; }
  | LT K_FXFilter a_version GT LT_SLASH K_FXFilter GT { $$ = Ts1Make(nullptr, $3); $$->kindVersion = "0.0"; }
  | LT K_FXFilter a_version SLASH_GT { $$ = Ts1Make(nullptr, $3); $$->kindVersion = "0.0"; }
;

e_aut_obj: LT K_AutObj a_version GT vlist LT_SLASH K_AutObj GT { $$ = Ts1Make($5, $3); } ;

e_voice_group:
    LT K_VoiceGroup a_index a_version GT vlist LT_SLASH K_VoiceGroup GT { $$ = Ts1Make($6, $4, $3); }
;

e_start_criteria:
    LT K_StartCriteria a_index a_version GT vlist LT_SLASH K_StartCriteria GT { $$ = Ts1Make($6, $4, $3); }
  | LT K_StartCriteria a_index a_version GT LT_SLASH K_StartCriteria GT { $$ = Ts1Make(nullptr, $4, $3); }
  | LT K_StartCriteria a_index a_version SLASH_GT { $$ = Ts1Make(nullptr, $4, $3); }
  | LT K_StartCriteria a_version GT vlist LT_SLASH K_StartCriteria GT { $$ = Ts1Make($5, $3, "0"); }
  | LT K_StartCriteria a_version GT LT_SLASH K_StartCriteria GT { $$ = Ts1Make(nullptr, $3, "0"); }
  | LT K_StartCriteria a_version SLASH_GT { $$ = Ts1Make(nullptr, $3, "0"); }
;

e_loop: LT K_Loop a_index a_version GT vlist LT_SLASH K_Loop GT { $$ = Ts1Make($6, $4, $3); } ;

/* --- Modulators */

e_int_mod:
    LT K_OvSS_IntMod a_index a_version GT vlist e_mod_kind LT_SLASH K_OvSS_IntMod GT
        {
            $$ = $7;
            $$->list.reset(Ts1Join($6, $$->list.release()));
            $$->index = $3;
            $$->version = $4;
        }
;

e_mod_kind:
    LT K_LFO a_type a_version GT vlist LT_SLASH K_LFO GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "LFO"; $$->kindType = $3; $$->kindVersion = $4; }
  | LT K_Envelope a_type a_version GT vlist LT_SLASH K_Envelope GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "Envelope"; $$->kindType = $3; $$->kindVersion = $4; }
  | LT K_Arpegg a_type a_version GT vlist LT_SLASH K_Arpegg GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "Arpegg"; $$->kindType = $3; $$->kindVersion = $4; }
  | LT K_EnvFollow a_type a_version GT vlist LT_SLASH K_EnvFollow GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "EnvFollow"; $$->kindType = $3; $$->kindVersion = $4; }
  | LT K_Glide a_type a_version GT vlist LT_SLASH K_Glide GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "Glide"; $$->kindType = $3; $$->kindVersion = $4; }
  | LT K_XSync a_type a_version GT vlist LT_SLASH K_XSync GT
        { $$ = Ts1Make($6, nullptr); $$->kind = "XSync"; $$->kindType = $3; $$->kindVersion = $4; }
;

e_ext_mod:
    LT K_OvSS_ExtMod a_index a_version GT vlist LT_SLASH K_OvSS_ExtMod GT { $$ = Ts1Make($6, $4, $3); }
  | LT K_OvSS_ExtMod a_index a_version GT vlist mod_table LT_SLASH K_OvSS_ExtMod GT { $$ = Ts1Make($6, $4, $3); }
;

/* A table is handed on at once, before the modulator it belongs to. */
mod_table: e_mod_table { Ts1Dispatch(P, 0, 25, $1); } ;

e_stat_mod:
    LT K_OvSS_StatMod a_index a_version GT vlist LT_SLASH K_OvSS_StatMod GT { $$ = Ts1Make($6, $4, $3); }
;

int_modulators:
    LT K_IntModulators GT int_mod_list LT_SLASH K_IntModulators GT
  | LT K_IntModulators GT LT_SLASH K_IntModulators GT
  | LT K_IntModulators SLASH_GT
;
int_mod_list: int_mod_item | int_mod_list int_mod_item ;
int_mod_item: e_int_mod { Ts1Dispatch(P, 0, 21, $1); } ;

ext_modulators:
    LT K_ExtModulators GT ext_mod_list LT_SLASH K_ExtModulators GT
  | LT K_ExtModulators GT LT_SLASH K_ExtModulators GT
  | LT K_ExtModulators SLASH_GT
;
ext_mod_list: ext_mod_item | ext_mod_list ext_mod_item ;
ext_mod_item: e_ext_mod { Ts1Dispatch(P, 0, 22, $1); } ;

stat_modulators:
    LT K_StatModulators GT stat_mod_list LT_SLASH K_StatModulators GT
  | LT K_StatModulators GT LT_SLASH K_StatModulators GT
  | LT K_StatModulators SLASH_GT
;
stat_mod_list: stat_mod_item | stat_mod_list stat_mod_item ;
stat_mod_item: e_stat_mod { Ts1Dispatch(P, 0, 23, $1); } ;

/* --- Bank */

bank:
    LT K_OvSS_Bank a_name a_version GT { P.PushValue($3); P.PushValue($4); P.BeginBank(); }
    parameters { Ts1Dispatch(P, 3, 0, Ts1Make($7, nullptr)); $7 = nullptr; } bank_programs
;

bank_programs:
    LT_SLASH K_OvSS_Bank GT { P.EndBank(); }
  | program bank_programs
;

/* --- Program */

program:
    LT K_OvSS_Program a_index a_name a_version GT { P.PushValue($3); P.PushValue($4); P.PushValue($5); P.BeginProgram(); }
    parameters { Ts1Dispatch(P, 2, 0, Ts1Make($8, nullptr)); $8 = nullptr; } program_c1
;

automation: LT K_Automation GT aut_obj_list LT_SLASH K_Automation GT ;
aut_obj_list: aut_obj_item | aut_obj_list aut_obj_item ;
aut_obj_item: e_aut_obj { Ts1Dispatch(P, 5, 0, $1); } ;

polyphony: LT K_Polyphony GT voice_group_list LT_SLASH K_Polyphony GT ;
voice_group_list: voice_group_item | voice_group_list voice_group_item ;
voice_group_item: e_voice_group { Ts1Dispatch(P, 2, 24, $1); } ;

groups:
    LT K_Groups GT group_list LT_SLASH K_Groups GT
  | LT K_Groups GT LT_SLASH K_Groups GT
  | LT K_Groups SLASH_GT
;
group_list: group | group_list group ;

zones:
    LT K_Zones GT zone_list LT_SLASH K_Zones GT
  | LT K_Zones GT LT_SLASH K_Zones GT
  | LT K_Zones SLASH_GT
;
zone_list: zone | zone_list zone ;

p_fx_delay: e_fx_delay { Ts1Dispatch(P, 2, 16, $1); } ;
p_fx_chorus: e_fx_chorus { Ts1Dispatch(P, 2, 17, $1); } ;
p_fx_flanger: e_fx_flanger { Ts1Dispatch(P, 2, 18, $1); } ;
p_fx_phaser: e_fx_phaser { Ts1Dispatch(P, 2, 19, $1); } ;
p_fx_reverb: e_fx_reverb { Ts1Dispatch(P, 2, 20, $1); } ;
p_fx_compressor: e_fx_compressor { Ts1Dispatch(P, 2, 9, $1); } ;
p_fx_inverter: e_fx_inverter { Ts1Dispatch(P, 2, 10, $1); } ;
p_fx_lo_fi: e_fx_lo_fi { Ts1Dispatch(P, 2, 11, $1); } ;
p_fx_shaper: e_fx_shaper { Ts1Dispatch(P, 2, 12, $1); } ;
p_fx_stereo: e_fx_stereo { Ts1Dispatch(P, 2, 13, $1); } ;
p_fx_distortion: e_fx_distortion { Ts1Dispatch(P, 2, 14, $1); } ;
p_fx_filter: e_fx_filter { Ts1Dispatch(P, 2, 15, $1); } ;

program_c1: automation program_c2 | program_c2 ;
program_c2: polyphony p_fx_delay p_fx_chorus p_fx_flanger p_fx_phaser p_fx_reverb program_c3 ;
program_c3: program_inserts program_end | program_end ;
program_inserts: p_fx_compressor program_inserts2 ;
program_inserts2: p_fx_inverter program_inserts3 | program_inserts3 ;
program_inserts3: p_fx_lo_fi p_fx_shaper p_fx_stereo p_fx_filter p_fx_distortion ;
program_end: groups zones LT_SLASH K_OvSS_Program GT { P.EndProgram(); } ;

g_play_pos_offset: e_play_pos_offset { Ts1Dispatch(P, 0, 4, $1); } ;
g_loop_offset: e_loop_offset { Ts1Dispatch(P, 0, 5, $1); } ;
g_send_levels: e_send_levels { Ts1Dispatch(P, 0, 1, $1); } ;
g_grain: e_grain { Ts1Dispatch(P, 0, 7, $1); } ;
g_filter: e_filter { Ts1Dispatch(P, 0, 6, $1); } ;
g_fx_compressor: e_fx_compressor { Ts1Dispatch(P, 0, 9, $1); } ;
g_fx_inverter: e_fx_inverter { Ts1Dispatch(P, 0, 10, $1); } ;
g_fx_lo_fi: e_fx_lo_fi { Ts1Dispatch(P, 0, 11, $1); } ;
g_fx_shaper: e_fx_shaper { Ts1Dispatch(P, 0, 12, $1); } ;
g_fx_stereo: e_fx_stereo { Ts1Dispatch(P, 0, 13, $1); } ;
g_fx_distortion: e_fx_distortion { Ts1Dispatch(P, 0, 14, $1); } ;
g_fx_filter: e_fx_filter { Ts1Dispatch(P, 0, 15, $1); } ;
g_start_criteria: e_start_criteria { Ts1Dispatch(P, 0, 8, $1); } ;
group_start: LT K_GroupStart GT group_start_list LT_SLASH K_GroupStart GT ;
group_start_list: g_start_criteria | group_start_list g_start_criteria ;
start_choice: g_start_criteria | group_start ;

/* --- Group */

group:
    LT K_OvSS_Group a_index a_name a_version GT { P.PushValue($3); P.PushValue($4); P.PushValue($5); P.BeginGroup(); }
    parameters { Ts1Dispatch(P, 0, 0, Ts1Make($8, nullptr)); $8 = nullptr; } group_c1
;

group_c1:
    automation group_c2
  | group_c2
;
group_c2:
    g_play_pos_offset group_c3
;
group_c3:
    g_loop_offset group_c4
;
group_c4:
    g_send_levels group_c5
;
group_c5:
    start_choice group_c6
  | group_c6
;
group_c6:
    g_grain group_c7
;
group_c7:
    g_filter group_c8
;
group_c8:
    g_fx_compressor group_c9
;
group_c9:
    g_fx_inverter group_c10
  | group_c10
;
group_c10:
    g_fx_lo_fi group_c11
;
group_c11:
    g_fx_shaper group_c12
;
group_c12:
    g_fx_stereo group_c13
;
group_c13:
    g_fx_filter group_c14
  | group_c14
;
group_c14:
    g_fx_distortion group_c15
;
group_c15:
    int_modulators group_c16
;
group_c16:
    ext_modulators group_c17
;
group_c17:
    stat_modulators group_end
  | group_end
;

group_end: LT_SLASH K_OvSS_Group GT { P.EndGroup(); } ;

/* --- Zone */

zone:
    LT K_OvSS_Zone a_index a_groupIdx a_version GT { P.PushValue($3); P.PushValue($4); P.PushValue($5); P.BeginZone(); }
    parameters { Ts1Dispatch(P, 1, 0, Ts1Make($8, nullptr)); $8 = nullptr; }
    loops sample_v1 { Ts1Dispatch(P, 1, 2, Ts1Make($11, nullptr)); $11 = nullptr; }
    LT_SLASH K_OvSS_Zone GT { P.EndZone(); }
;

loops:
    LT K_Loops GT loop_list LT_SLASH K_Loops GT
  | LT K_Loops GT LT_SLASH K_Loops GT
  | LT K_Loops SLASH_GT
;
loop_list: loop_item | loop_list loop_item ;
loop_item: e_loop { Ts1Dispatch(P, 1, 3, $1); } ;

sample_v1: LT K_Sample GT vlist LT_SLASH K_Sample GT { $$ = $4; } ;

/* --- Module preset: its content at level 4, a table as a modulator's */

preset:
    LT K_OvSS_Preset a_version GT { P.PushValue($3); P.BeginPreset(); } preset_content LT_SLASH K_OvSS_Preset GT
;

preset_content:
    e_fx_compressor { Ts1Dispatch(P, 4, 9, $1); }
    | e_fx_inverter { Ts1Dispatch(P, 4, 10, $1); }
    | e_fx_lo_fi { Ts1Dispatch(P, 4, 11, $1); }
    | e_fx_shaper { Ts1Dispatch(P, 4, 12, $1); }
    | e_fx_stereo { Ts1Dispatch(P, 4, 13, $1); }
    | e_fx_filter { Ts1Dispatch(P, 4, 15, $1); }
    | e_fx_distortion { Ts1Dispatch(P, 4, 14, $1); }
    | e_fx_delay { Ts1Dispatch(P, 4, 16, $1); }
    | e_fx_chorus { Ts1Dispatch(P, 4, 17, $1); }
    | e_fx_flanger { Ts1Dispatch(P, 4, 18, $1); }
    | e_fx_phaser { Ts1Dispatch(P, 4, 19, $1); }
    | e_fx_reverb { Ts1Dispatch(P, 4, 20, $1); }
    | e_grain { Ts1Dispatch(P, 4, 7, $1); }
    | e_filter { Ts1Dispatch(P, 4, 6, $1); }
    | e_int_mod { Ts1Dispatch(P, 4, 21, $1); }
  | e_mod_table { Ts1Dispatch(P, 0, 25, $1); }
;

/* --- Kit */

kit:
    LT K_JembaloPatch a_name a_version GT { P.BeginKit($3, nullptr, $4); } cell_list
    LT_SLASH K_JembaloPatch GT { P.EndKit(); }
  | LT K_JembaloPatch a_name a_volume a_version GT { P.BeginKit($3, $4, $5); } cell_list
    LT_SLASH K_JembaloPatch GT { P.EndKit(); }
;

cell_list: cell | cell_list cell ;

cell:
    LT K_SampleSlot a_index cell_attrs GT { P.BeginCell($3, std::unique_ptr<Ts2AttrList>($4)); $4 = nullptr; }
    cell_sample_list LT_SLASH K_SampleSlot GT { P.EndCell(); }
;

cell_sample_list: cell_sample | cell_sample_list cell_sample ;

cell_sample:
    LT K_Sample a_file a_lowVelo a_highVelo a_layerVolume SLASH_GT { P.AddCellSample($3, $4, $5, $6); }
  | LT K_Sample a_file a_lowVelo a_highVelo a_layerVolume GT LT_SLASH K_Sample GT { P.AddCellSample($3, $4, $5, $6); }
;

cell_attrs:
    cell_attr { $$ = Ts1List($1); }
  | cell_attrs cell_attr { $$ = Ts1Add($1, $2); }
;

cell_attr:
    C_label EQ STRING { $$ = Ts2Attr{"label", $3}; }
    | C_volume EQ STRING { $$ = Ts2Attr{"volume", $3}; }
    | C_pan EQ STRING { $$ = Ts2Attr{"pan", $3}; }
    | C_output EQ STRING { $$ = Ts2Attr{"output", $3}; }
    | C_muteGroup EQ STRING { $$ = Ts2Attr{"muteGroup", $3}; }
    | C_midiChannel EQ STRING { $$ = Ts2Attr{"midiChannel", $3}; }
    | C_rootKey EQ STRING { $$ = Ts2Attr{"rootKey", $3}; }
    | C_status EQ STRING { $$ = Ts2Attr{"status", $3}; }
    | C_lowKey EQ STRING { $$ = Ts2Attr{"lowKey", $3}; }
    | C_highKey EQ STRING { $$ = Ts2Attr{"highKey", $3}; }
    | C_vattack EQ STRING { $$ = Ts2Attr{"vattack", $3}; }
    | C_vhold EQ STRING { $$ = Ts2Attr{"vhold", $3}; }
    | C_vdecay EQ STRING { $$ = Ts2Attr{"vdecay", $3}; }
    | C_vsustain EQ STRING { $$ = Ts2Attr{"vsustain", $3}; }
    | C_vrelease EQ STRING { $$ = Ts2Attr{"vrelease", $3}; }
    | C_pdecay1 EQ STRING { $$ = Ts2Attr{"pdecay1", $3}; }
    | C_pdecay2 EQ STRING { $$ = Ts2Attr{"pdecay2", $3}; }
    | C_pbreak EQ STRING { $$ = Ts2Attr{"pbreak", $3}; }
    | C_pamount EQ STRING { $$ = Ts2Attr{"pamount", $3}; }
    | C_pitch EQ STRING { $$ = Ts2Attr{"pitch", $3}; }
    | C_fxstart EQ STRING { $$ = Ts2Attr{"fxstart", $3}; }
    | C_fxlength EQ STRING { $$ = Ts2Attr{"fxlength", $3}; }
    | C_fxcount EQ STRING { $$ = Ts2Attr{"fxcount", $3}; }
    | C_sstart EQ STRING { $$ = Ts2Attr{"sstart", $3}; }
    | C_fxstartUnit EQ STRING { $$ = Ts2Attr{"fxstartUnit", $3}; }
    | C_fxlengthUnit EQ STRING { $$ = Ts2Attr{"fxlengthUnit", $3}; }
    | C_sstartUnit EQ STRING { $$ = Ts2Attr{"sstartUnit", $3}; }
    | C_tuningUnit EQ STRING { $$ = Ts2Attr{"tuningUnit", $3}; }
    | C_masterAmount EQ STRING { $$ = Ts2Attr{"masterAmount", $3}; }
    | C_modPresetName EQ STRING { $$ = Ts2Attr{"modPresetName", $3}; }
    | C_modSrc0 EQ STRING { $$ = Ts2Attr{"modSrc0", $3}; }
    | C_modSrc1 EQ STRING { $$ = Ts2Attr{"modSrc1", $3}; }
    | C_modSrc2 EQ STRING { $$ = Ts2Attr{"modSrc2", $3}; }
    | C_modSrc3 EQ STRING { $$ = Ts2Attr{"modSrc3", $3}; }
    | C_modSrc4 EQ STRING { $$ = Ts2Attr{"modSrc4", $3}; }
    | C_modSrc5 EQ STRING { $$ = Ts2Attr{"modSrc5", $3}; }
    | C_modSrc6 EQ STRING { $$ = Ts2Attr{"modSrc6", $3}; }
    | C_modSrc7 EQ STRING { $$ = Ts2Attr{"modSrc7", $3}; }
    | C_modDest0 EQ STRING { $$ = Ts2Attr{"modDest0", $3}; }
    | C_modDest1 EQ STRING { $$ = Ts2Attr{"modDest1", $3}; }
    | C_modDest2 EQ STRING { $$ = Ts2Attr{"modDest2", $3}; }
    | C_modDest3 EQ STRING { $$ = Ts2Attr{"modDest3", $3}; }
    | C_modDest4 EQ STRING { $$ = Ts2Attr{"modDest4", $3}; }
    | C_modDest5 EQ STRING { $$ = Ts2Attr{"modDest5", $3}; }
    | C_modDest6 EQ STRING { $$ = Ts2Attr{"modDest6", $3}; }
    | C_modDest7 EQ STRING { $$ = Ts2Attr{"modDest7", $3}; }
    | C_modAmt0 EQ STRING { $$ = Ts2Attr{"modAmt0", $3}; }
    | C_modAmt1 EQ STRING { $$ = Ts2Attr{"modAmt1", $3}; }
    | C_modAmt2 EQ STRING { $$ = Ts2Attr{"modAmt2", $3}; }
    | C_modAmt3 EQ STRING { $$ = Ts2Attr{"modAmt3", $3}; }
    | C_modAmt4 EQ STRING { $$ = Ts2Attr{"modAmt4", $3}; }
    | C_modAmt5 EQ STRING { $$ = Ts2Attr{"modAmt5", $3}; }
    | C_modAmt6 EQ STRING { $$ = Ts2Attr{"modAmt6", $3}; }
    | C_modAmt7 EQ STRING { $$ = Ts2Attr{"modAmt7", $3}; }
    | C_waveshaper EQ STRING { $$ = Ts2Attr{"waveshaper", $3}; }
    | C_bitreduction EQ STRING { $$ = Ts2Attr{"bitreduction", $3}; }
;

%%

int ParseTs1Patch(BPatchParser& parser)
{
    return ts1patchparse(parser);
}

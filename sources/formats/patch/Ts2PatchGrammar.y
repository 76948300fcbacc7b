/* The version-2 text patch: a fixed element and attribute order, no error rules.
   The actions build attribute lists and hand them to the parser's dispatcher;
   the structure callbacks and section pushes happen as headers and end tags are read. */
%define api.pure full
%define api.prefix {ts2patch}
%define api.token.prefix {TS2_}
%define parse.error simple
%parse-param {BTs2PatchParser& P}
%lex-param {BTs2PatchParser& P}

%code requires {
#include "formats/patch/Ts2AttrList.h"
class BTs2PatchParser;
}

%code provides {
// 0 accepted, 1 syntax error, 2 parser stack exhausted.
int ParseTs2Patch(BTs2PatchParser& parser);
}

%code {
#include "formats/patch/LegacyPatchReader.h"

// Room for 200 entries, doubling up to 1000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000

namespace {

int ts2patchlex(TS2PATCHSTYPE* value, BTs2PatchParser& P)
{
    const char* text = nullptr;
    const int token = P.NextToken(&text);
    value->str = text;
    return token;
}

// The parser's own stack limit (a test may lower it below the initial room) is
// checked at every token request against the entries in use.
int Ts2LexWithinLimit(TS2PATCHSTYPE* value, BTs2PatchParser& P, long depth)
{
    if (depth > P.parserStackLimit) {
        P.OnStackExhausted();
        value->str = nullptr;
        return TS2_YYEOF;
    }
    return ts2patchlex(value, P);
}
#define ts2patchlex(value, parser) Ts2LexWithinLimit(value, parser, static_cast<long>(yyssp - yyss) + 1)

void ts2patcherror(BTs2PatchParser& P, const char* message)
{
    P.OnParseError(message);
}

Ts2AttrList* Ts2NewList(Ts2Attr first)
{
    auto* list = new Ts2AttrList;
    list->attrs.reserve(8);
    list->attrs.push_back(first);
    return list;
}

// Appends the other list's pairs and frees it.
Ts2AttrList* Ts2Join(Ts2AttrList* list, Ts2AttrList* other)
{
    list->attrs.insert(list->attrs.end(), other->attrs.begin(), other->attrs.end());
    delete other;
    return list;
}

// Puts ("index", value) in front, as targets, slices and envelopes carry it.
Ts2AttrList* Ts2Indexed(const char* index, Ts2AttrList* list)
{
    list->attrs.insert(list->attrs.begin(), Ts2Attr{"index", index});
    return list;
}

Ts2AttrList* Ts2Numbered(Ts2AttrList* list, int32_t number)
{
    list->number = number;
    return list;
}

Ts2AttrList* Ts2Versioned(Ts2AttrList* list, const char* version)
{
    list->Add("version", version);
    return list;
}

// A modulator or effect kind list: its pairs, ("type", ...) when given, ("version", ...).
Ts2AttrList* Ts2Kind(Ts2AttrList* list, int32_t kind, const char* type, const char* version)
{
    if (type != nullptr)
        list->Add("type", type);
    list->Add("version", version);
    list->number = kind;
    return list;
}

void Ts2Dispatch(BTs2PatchParser& P, int32_t code, Ts2AttrList* list, Ts2AttrList* second = nullptr,
                 Ts2Targets* targets = nullptr)
{
    P.BuildObject(code, std::unique_ptr<Ts2AttrList>(list), std::unique_ptr<Ts2AttrList>(second),
                  std::unique_ptr<Ts2Targets>(targets));
}

} // namespace
}

%union {
    const char* str;
    Ts2Attr attr;
    Ts2AttrList* list;
    Ts2Targets* targets;
}

%destructor { delete $$; } <list> <targets>

%token DECL_OPEN DECL_CLOSE LT LT_SLASH GT SLASH_GT EQ
%token <str> STRING
%token K_xml K_Ts2_Bank K_Ts2_Container K_Ts2_Program K_Ts2_Group K_Ts2_Zone K_Ts2_IntMod
%token K_Ts2_ExtMod K_Ts2_Effect K_Ts2_Preset K_V K_Parameters K_Outputs K_OutputsNextPlugin
%token K_Output K_Scripts K_Script K_Slots K_Programs K_Polyphony K_VoiceGroup K_ProgramInsertFX
%token K_ProgramSendFX K_GroupInsertFX K_FXChain K_Groups K_Zones K_Loops K_Loop K_Sample K_Slices
%token K_Slice K_ZLEs K_ZLE K_PlayPosOffset K_LoopOffset K_PlaybackMode K_GroupStart K_StartCriteria
%token K_IntModulators K_ExtModulators K_Targets K_Target K_ModTable K_ModCurve K_Automation
%token K_AutObj K_MorphGroups K_MorphGroup K_MorphMaps K_MorphMap K_StatModulators K_LFO K_Envelope
%token K_Arpegg K_EnvFollow K_Glide K_Delay K_Chorus K_Flanger K_Phaser K_Reverb K_SendLevels K_IRC
%token K_Compressor K_Inverter K_Dyx K_Limiter K_Gainer K_SurroundPanner K_LoFi K_Shaper K_Stereo
%token K_Distortion K_Grindle K_Rotator K_Chimer K_Cabinet K_Filter
%token A_name A_index A_type A_groupIdx A_version A_value

%type <str> a_name a_index a_type a_groupIdx a_version a_value
%type <attr> v
%type <list> vlist parameters_list script ext_table mod_kind eff_kind target slice zle slice_list zle_list
%type <list> output_body kind_filter_list
%type <targets> targets target_list

%%

document:
    DECL_OPEN K_xml a_version DECL_CLOSE top
;

top: bank | container | program | preset | outputs ;

a_name: A_name EQ STRING { $$ = $3; } ;
a_index: A_index EQ STRING { $$ = $3; } ;
a_type: A_type EQ STRING { $$ = $3; } ;
a_groupIdx: A_groupIdx EQ STRING { $$ = $3; } ;
a_version: A_version EQ STRING { $$ = $3; } ;
a_value: A_value EQ STRING { $$ = $3; } ;

/* --- Parameters */

v:
    LT K_V a_name a_value SLASH_GT { $$ = Ts2Attr{$3, $4}; }
  | LT K_V a_name a_value GT LT_SLASH K_V GT { $$ = Ts2Attr{$3, $4}; }
;

vlist:
    v { $$ = Ts2NewList($1); }
  | vlist v { $$ = $1; $$->attrs.push_back($2); }
;

parameters:
    parameters_list { Ts2Dispatch(P, kTs2ObjectParameters, $1); }
  | LT K_Parameters GT LT_SLASH K_Parameters GT
  | LT K_Parameters SLASH_GT
;

parameters_list: LT K_Parameters GT vlist LT_SLASH K_Parameters GT { $$ = $4; } ;

/* --- Multi, slot, program */

bank:
    LT K_Ts2_Bank a_name a_version GT { P.BeginBank($3, $4); P.PushSection(1); }
    parameters bank_scripts
    LT_SLASH K_Ts2_Bank GT { P.EndBank(); P.PopSection(); }
;

bank_scripts: scripts bank_outputs | bank_outputs ;
bank_outputs: outputs bank_next | outputs slots ;
bank_next: outputs_next_plugin slots ;

slots:
    LT K_Slots GT { P.PushSection(18); } container_list LT_SLASH K_Slots GT { P.PopSection(); }
  | LT K_Slots SLASH_GT
;

container_list: container | container_list container ;

container:
    LT K_Ts2_Container a_index a_name a_type a_version GT
        { P.BeginContainer($3, $4, $5, $6); P.PushSection(2); }
    parameters container_automation
    LT_SLASH K_Ts2_Container GT { P.EndContainer(); P.PopSection(); }
;

container_automation: automation container_rest | container_rest ;
container_rest: polyphony programs ;

programs:
    LT K_Programs GT { P.PushSection(17); } program_list LT_SLASH K_Programs GT { P.PopSection(); }
  | LT K_Programs SLASH_GT
;

program_list: program | program_list program ;

program:
    LT K_Ts2_Program a_index a_name a_version GT { P.BeginProgram($3, $4, $5); P.PushSection(3); }
    parameters scripts program_automation
    LT_SLASH K_Ts2_Program GT { P.EndProgram(); P.PopSection(); }
;

program_automation: automation program_morph | program_morph ;
program_morph: morph_groups morph_maps program_rest | program_rest ;
program_rest: polyphony program_insert_fx program_send_fx groups zones ;

/* --- Scripts and voice groups */

scripts:
    LT K_Scripts GT { P.PushSection(19); } script_list LT_SLASH K_Scripts GT { P.PopSection(); }
  | LT K_Scripts GT LT_SLASH K_Scripts GT
  | LT K_Scripts SLASH_GT
;

script_list: script_element | script_list script_element ;
script_element: script { Ts2Dispatch(P, kTs2ObjectScript, $1); } ;

script:
    LT K_Script a_index a_version GT vlist LT_SLASH K_Script GT
        { $$ = Ts2Versioned(Ts2Numbered($6, ParseLegacyIndex($3)), $4); }
;

polyphony:
    LT K_Polyphony GT { P.PushSection(16); } voice_group_list LT_SLASH K_Polyphony GT { P.PopSection(); }
  | LT K_Polyphony SLASH_GT
;

voice_group_list: voice_group | voice_group_list voice_group ;

voice_group:
    LT K_VoiceGroup a_index a_version GT vlist LT_SLASH K_VoiceGroup GT
        { Ts2Dispatch(P, kTs2ObjectVoiceGroup, Ts2Versioned(Ts2Numbered($6, ParseLegacyIndex($3)), $4)); }
;

/* --- Effect chains */

program_insert_fx:
    LT K_ProgramInsertFX GT { P.PushSection(8); } effect_list LT_SLASH K_ProgramInsertFX GT { P.PopSection(); }
  | LT K_ProgramInsertFX GT LT_SLASH K_ProgramInsertFX GT
  | LT K_ProgramInsertFX SLASH_GT
;

program_send_fx:
    LT K_ProgramSendFX GT { P.PushSection(9); } effect_list LT_SLASH K_ProgramSendFX GT { P.PopSection(); }
  | LT K_ProgramSendFX GT LT_SLASH K_ProgramSendFX GT
  | LT K_ProgramSendFX SLASH_GT
;

group_insert_fx:
    LT K_GroupInsertFX GT { P.PushSection(7); } effect_list LT_SLASH K_GroupInsertFX GT { P.PopSection(); }
  | LT K_GroupInsertFX GT LT_SLASH K_GroupInsertFX GT
  | LT K_GroupInsertFX SLASH_GT
;

fx_chain:
    LT K_FXChain GT effect_list LT_SLASH K_FXChain GT
  | LT K_FXChain GT LT_SLASH K_FXChain GT
  | LT K_FXChain SLASH_GT
;

effect_list: effect | effect_list effect ;

effect:
    LT K_Ts2_Effect a_index a_version GT vlist eff_kind LT_SLASH K_Ts2_Effect GT
        { Ts2Dispatch(P, kTs2ObjectEffect, Ts2Versioned(Ts2Numbered($6, ParseLegacyIndex($3)), $4), $7); }
;

eff_kind:
    LT K_Delay a_version GT vlist LT_SLASH K_Delay GT { $$ = Ts2Kind($5, kTs2KindDelay, nullptr, $3); }
  | LT K_Chorus a_version GT vlist LT_SLASH K_Chorus GT { $$ = Ts2Kind($5, kTs2KindChorus, nullptr, $3); }
  | LT K_Flanger a_version GT vlist LT_SLASH K_Flanger GT { $$ = Ts2Kind($5, kTs2KindFlanger, nullptr, $3); }
  | LT K_Phaser a_version GT vlist LT_SLASH K_Phaser GT { $$ = Ts2Kind($5, kTs2KindPhaser, nullptr, $3); }
  | LT K_Reverb a_version GT vlist LT_SLASH K_Reverb GT { $$ = Ts2Kind($5, kTs2KindReverb, nullptr, $3); }
  | LT K_SendLevels a_version GT vlist LT_SLASH K_SendLevels GT { $$ = Ts2Kind($5, kTs2KindSendLevels, nullptr, $3); }
  | LT K_IRC a_version GT vlist LT_SLASH K_IRC GT { $$ = Ts2Kind($5, kTs2KindIRC, nullptr, $3); }
  | LT K_Compressor a_version GT vlist LT_SLASH K_Compressor GT { $$ = Ts2Kind($5, kTs2KindCompressor, nullptr, $3); }
  | LT K_Inverter a_version GT vlist LT_SLASH K_Inverter GT { $$ = Ts2Kind($5, kTs2KindInverter, nullptr, $3); }
  | LT K_Dyx a_version GT vlist LT_SLASH K_Dyx GT { $$ = Ts2Kind($5, kTs2KindDyx, nullptr, $3); }
  | LT K_Limiter a_version GT vlist LT_SLASH K_Limiter GT { $$ = Ts2Kind($5, kTs2KindLimiter, nullptr, $3); }
  | LT K_Gainer a_version GT vlist LT_SLASH K_Gainer GT { $$ = Ts2Kind($5, kTs2KindGainer, nullptr, $3); }
  | LT K_SurroundPanner a_version GT vlist LT_SLASH K_SurroundPanner GT { $$ = Ts2Kind($5, kTs2KindSurroundPanner, nullptr, $3); }
  | LT K_LoFi a_version GT vlist LT_SLASH K_LoFi GT { $$ = Ts2Kind($5, kTs2KindLoFi, nullptr, $3); }
  | LT K_Shaper a_version GT vlist LT_SLASH K_Shaper GT { $$ = Ts2Kind($5, kTs2KindShaper, nullptr, $3); }
  | LT K_Stereo a_version GT vlist LT_SLASH K_Stereo GT { $$ = Ts2Kind($5, kTs2KindStereo, nullptr, $3); }
  | LT K_Distortion a_version GT vlist LT_SLASH K_Distortion GT { $$ = Ts2Kind($5, kTs2KindDistortion, nullptr, $3); }
  | LT K_Grindle a_version GT vlist LT_SLASH K_Grindle GT { $$ = Ts2Kind($5, kTs2KindGrindle, nullptr, $3); }
  | LT K_Rotator a_version GT vlist LT_SLASH K_Rotator GT { $$ = Ts2Kind($5, kTs2KindRotator, nullptr, $3); }
  | LT K_Chimer a_version GT vlist LT_SLASH K_Chimer GT { $$ = Ts2Kind($5, kTs2KindChimer, nullptr, $3); }
  | LT K_Cabinet a_version GT vlist LT_SLASH K_Cabinet GT { $$ = Ts2Kind($5, kTs2KindCabinet, nullptr, $3); }
  | kind_filter_list { $$ = $1; }
;

kind_filter_list:
    LT K_Filter a_type a_version GT vlist LT_SLASH K_Filter GT { $$ = Ts2Kind($6, kTs2KindFilter, $3, $4); }
;

/* --- Groups */

groups:
    LT K_Groups GT group_list LT_SLASH K_Groups GT
  | LT K_Groups GT LT_SLASH K_Groups GT
  | LT K_Groups SLASH_GT
;

group_list: group | group_list group ;

group:
    LT K_Ts2_Group a_index a_name a_version GT { P.BeginGroup($3, $4, $5); P.PushSection(4); }
    parameters group_automation
    LT_SLASH K_Ts2_Group GT { P.EndGroup(); P.PopSection(); }
;

group_automation: automation group_rest | group_rest ;
group_rest:
    play_pos_offset loop_offset group_start playback_mode group_insert_fx int_modulators ext_modulators
;

play_pos_offset:
    LT K_PlayPosOffset a_version GT vlist LT_SLASH K_PlayPosOffset GT
        { Ts2Dispatch(P, kTs2ObjectPlayPosOffset, Ts2Versioned($5, $3)); }
  | LT K_PlayPosOffset a_version GT LT_SLASH K_PlayPosOffset GT
  | LT K_PlayPosOffset a_version SLASH_GT
;

loop_offset:
    LT K_LoopOffset a_version GT vlist LT_SLASH K_LoopOffset GT
        { Ts2Dispatch(P, kTs2ObjectLoopOffset, Ts2Versioned($5, $3)); }
  | LT K_LoopOffset a_version GT LT_SLASH K_LoopOffset GT
  | LT K_LoopOffset a_version SLASH_GT
;

playback_mode:
    LT K_PlaybackMode a_version GT vlist LT_SLASH K_PlaybackMode GT
        { Ts2Dispatch(P, kTs2ObjectPlaybackMode, Ts2Versioned($5, $3)); }
  | LT K_PlaybackMode a_version GT LT_SLASH K_PlaybackMode GT
  | LT K_PlaybackMode a_version SLASH_GT
;

group_start:
    LT K_GroupStart GT { P.PushSection(13); } start_criteria_list LT_SLASH K_GroupStart GT { P.PopSection(); }
  | LT K_GroupStart GT LT_SLASH K_GroupStart GT
  | LT K_GroupStart SLASH_GT
;

start_criteria_list: start_criteria | start_criteria_list start_criteria ;

start_criteria:
    LT K_StartCriteria a_index a_version GT vlist LT_SLASH K_StartCriteria GT
        { Ts2Dispatch(P, kTs2ObjectStartCriteria, Ts2Versioned(Ts2Numbered($6, ParseLegacyIndex($3)), $4)); }
;

/* --- Modulators */

int_modulators:
    LT K_IntModulators GT { P.PushSection(10); } int_mod_list LT_SLASH K_IntModulators GT { P.PopSection(); }
  | LT K_IntModulators GT LT_SLASH K_IntModulators GT
  | LT K_IntModulators SLASH_GT
;

int_mod_list: int_mod | int_mod_list int_mod ;

int_mod:
    LT K_Ts2_IntMod a_index a_version GT targets vlist mod_kind LT_SLASH K_Ts2_IntMod GT
        { Ts2Dispatch(P, kTs2ObjectIntMod, Ts2Versioned(Ts2Numbered($7, ParseLegacyIndex($3)), $4), $8, $6); }
;

mod_kind:
    LT K_LFO a_type a_version GT vlist LT_SLASH K_LFO GT { $$ = Ts2Kind($6, kTs2KindLFO, $3, $4); }
  | LT K_Envelope a_type a_version GT vlist LT_SLASH K_Envelope GT { $$ = Ts2Kind($6, kTs2KindEnvelope, $3, $4); }
  | LT K_Arpegg a_type a_version GT vlist LT_SLASH K_Arpegg GT { $$ = Ts2Kind($6, kTs2KindArpegg, $3, $4); }
  | LT K_EnvFollow a_type a_version GT vlist LT_SLASH K_EnvFollow GT { $$ = Ts2Kind($6, kTs2KindEnvFollow, $3, $4); }
  | LT K_Glide a_type a_version GT vlist LT_SLASH K_Glide GT { $$ = Ts2Kind($6, kTs2KindGlide, $3, $4); }
;

ext_modulators:
    LT K_ExtModulators GT { P.PushSection(11); } ext_mod_list LT_SLASH K_ExtModulators GT { P.PopSection(); }
  | LT K_ExtModulators GT LT_SLASH K_ExtModulators GT
  | LT K_ExtModulators SLASH_GT
;

ext_mod_list: ext_mod | ext_mod_list ext_mod ;

ext_mod:
    LT K_Ts2_ExtMod a_index a_version GT targets vlist LT_SLASH K_Ts2_ExtMod GT
        { Ts2Dispatch(P, kTs2ObjectExtMod, Ts2Versioned(Ts2Numbered($7, ParseLegacyIndex($3)), $4), nullptr, $6); }
  | LT K_Ts2_ExtMod a_index a_version GT targets vlist ext_table LT_SLASH K_Ts2_ExtMod GT
        { Ts2Dispatch(P, kTs2ObjectExtMod, Ts2Versioned(Ts2Numbered($7, ParseLegacyIndex($3)), $4), $8, $6); }
;

ext_table:
    LT K_ModTable a_version GT vlist LT_SLASH K_ModTable GT { $$ = Ts2Versioned($5, $3); }
  | LT K_ModCurve a_version GT vlist LT_SLASH K_ModCurve GT { $$ = Ts2Versioned($5, $3); }
;

targets:
    LT K_Targets GT { P.PushSection(12); } target_list LT_SLASH K_Targets GT { P.PopSection(); $$ = $5; }
;

target_list:
    target { $$ = new Ts2Targets; $$->emplace_back($1); }
  | target_list target { $$ = $1; $$->emplace_back($2); }
;

target:
    LT K_Target a_index GT vlist LT_SLASH K_Target GT { $$ = Ts2Indexed($3, $5); }
  | LT K_Target a_index GT vlist ext_table LT_SLASH K_Target GT { $$ = Ts2Join(Ts2Indexed($3, $5), $6); }
;

/* --- Zones */

zones:
    LT K_Zones GT zone_list LT_SLASH K_Zones GT
  | LT K_Zones GT LT_SLASH K_Zones GT
  | LT K_Zones SLASH_GT
;

zone_list: zone | zone_list zone ;

zone:
    LT K_Ts2_Zone a_index a_groupIdx a_version GT { P.BeginZone($3, $4, $5); P.PushSection(5); }
    parameters loops sample slices zone_end
;

zone_end:
    zles LT_SLASH K_Ts2_Zone GT { P.EndZone(); P.PopSection(); }
  | LT_SLASH K_Ts2_Zone GT { P.EndZone(); P.PopSection(); }
;

loops:
    LT K_Loops GT { P.PushSection(6); } loop_list LT_SLASH K_Loops GT { P.PopSection(); }
  | LT K_Loops GT LT_SLASH K_Loops GT
  | LT K_Loops SLASH_GT
;

loop_list: loop | loop_list loop ;

loop:
    LT K_Loop a_index a_version GT vlist LT_SLASH K_Loop GT
        { Ts2Dispatch(P, kTs2ObjectLoop, Ts2Versioned(Ts2Numbered($6, ParseLegacyIndex($3)), $4)); }
;

sample:
    LT K_Sample GT vlist LT_SLASH K_Sample GT { Ts2Dispatch(P, kTs2ObjectSample, $4); }
;

slices:
    LT K_Slices GT { P.PushSection(14); } slice_list LT_SLASH K_Slices GT
        { Ts2Dispatch(P, kTs2ObjectSlices, $5); P.PopSection(); }
  | LT K_Slices GT LT_SLASH K_Slices GT
  | LT K_Slices SLASH_GT
;

slice_list:
    slice { $$ = $1; }
  | slice_list slice { $$ = Ts2Join($1, $2); }
;

slice: LT K_Slice a_index GT vlist LT_SLASH K_Slice GT { $$ = Ts2Indexed($3, $5); } ;

zles:
    LT K_ZLEs GT { P.PushSection(15); } zle_list LT_SLASH K_ZLEs GT
        { Ts2Dispatch(P, kTs2ObjectZoneEnvelopes, $5); P.PopSection(); }
  | LT K_ZLEs GT LT_SLASH K_ZLEs GT
  | LT K_ZLEs SLASH_GT
;

zle_list:
    zle { $$ = $1; }
  | zle_list zle { $$ = Ts2Join($1, $2); }
;

zle: LT K_ZLE a_index GT vlist LT_SLASH K_ZLE GT { $$ = Ts2Indexed($3, $5); } ;

/* --- Automation and morphing */

automation:
    LT K_Automation GT { P.PushSection(22); } aut_obj_list LT_SLASH K_Automation GT { P.PopSection(); }
  | LT K_Automation GT LT_SLASH K_Automation GT
  | LT K_Automation SLASH_GT
;

aut_obj_list: aut_obj | aut_obj_list aut_obj ;

aut_obj:
    LT K_AutObj a_version GT vlist LT_SLASH K_AutObj GT
        { Ts2Dispatch(P, kTs2ObjectAutomation, Ts2Versioned($5, $3)); }
;

morph_groups:
    LT K_MorphGroups GT { P.PushSection(23); } morph_group_list LT_SLASH K_MorphGroups GT { P.PopSection(); }
  | LT K_MorphGroups GT LT_SLASH K_MorphGroups GT
  | LT K_MorphGroups SLASH_GT
;

morph_group_list: morph_group | morph_group_list morph_group ;

morph_group:
    LT K_MorphGroup a_version GT vlist LT_SLASH K_MorphGroup GT
        { Ts2Dispatch(P, kTs2ObjectMorphGroup, Ts2Versioned($5, $3)); }
;

morph_maps:
    LT K_MorphMaps GT { P.PushSection(24); } morph_map_list LT_SLASH K_MorphMaps GT { P.PopSection(); }
  | LT K_MorphMaps GT LT_SLASH K_MorphMaps GT
  | LT K_MorphMaps SLASH_GT
;

morph_map_list: morph_map | morph_map_list morph_map ;

morph_map:
    LT K_MorphMap a_version GT vlist LT_SLASH K_MorphMap GT
        { Ts2Dispatch(P, kTs2ObjectMorphMap, Ts2Versioned($5, $3)); }
;

/* --- Outputs */

outputs:
    LT K_Outputs GT { P.PushSection(20); } parameters output_star LT_SLASH K_Outputs GT { P.PopSection(); }
  | LT K_Outputs GT LT_SLASH K_Outputs GT
  | LT K_Outputs SLASH_GT
;

output_star: %empty | output_star output ;

outputs_next_plugin:
    LT K_OutputsNextPlugin GT { P.PushSection(21); } output_list LT_SLASH K_OutputsNextPlugin GT { P.PopSection(); }
  | LT K_OutputsNextPlugin GT LT_SLASH K_OutputsNextPlugin GT
  | LT K_OutputsNextPlugin SLASH_GT
;

output_list: output | output_list output ;

output:
    LT K_Output a_index { P.SetOutputIndex(ParseLegacyIndex($3)); } a_name a_version GT output_body
    LT_SLASH K_Output GT
        { $8->Add("name", $5); Ts2Dispatch(P, kTs2ObjectOutput, Ts2Versioned($8, $6)); }
;

output_body:
    vlist { $$ = $1; }
  | parameters_list fx_chain { $$ = $1; }
;

/* --- Presets */

preset:
    LT K_Ts2_Preset a_version GT { P.CheckPreset($3); } preset_content LT_SLASH K_Ts2_Preset GT
;

preset_content:
    playback_mode
  | int_mod
  | effect
  | ext_table { Ts2Dispatch(P, kTs2ObjectPresetTable, $1); }
  | fx_chain
  | script_element
;

%%

int ParseTs2Patch(BTs2PatchParser& parser)
{
    return ts2patchparse(parser);
}

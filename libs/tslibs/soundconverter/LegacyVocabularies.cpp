/*
 * Holds the words accepted in old sound-information documents and picks the set for an element
 * name and a sound kind. The sets are built once, on the first call to either public function,
 * partly from literals and partly from the container's vocabulary. After that they are only read,
 * so the references handed out stay valid and need no lock.
 */
#include "tslibs/soundconverter/LegacyVocabularies.h"

#include "tslibs/ovsound/AttributeVocabulary.h"

#include <mutex>

namespace OV::SND {

namespace {

struct Vocabularies {
    WordSet instrumentCategories;
    WordSet sources;
    WordSet timbres;
    WordSet articulations;
    WordSet effectTypes;
    WordSet effectModes;
    WordSet effectCharacteristics;
    WordSet effectApplications;
    WordSet genres;
    // Gives unknown element names something to return by reference.
    const WordSet empty{};
};

Vocabularies& vocabularies()
{
    static Vocabularies sets;
    return sets;
}

std::once_flag built;

void fill(Vocabularies& v)
{
    v.instrumentCategories = {"Piano/Keys",    "Organ",      "Synth",         "Guitar",       "Plucked Strings",
                              "Bass",          "Drums",      "Percussion",    "Mallet Instruments", "Flute",
                              "Reed Instruments", "Brass",   "Bowed Strings", "Vocal",        "Soundscapes",
                              "Sound Effects", "Multitrack", "Other"};
    // Words may stand in several sets, so a word is accepted or dropped according to the element
    // it appears in.
    v.sources = {"Acoustic", "Electric", "Analog",  "Digital",   "Synthetic", "Sample-based",  "FM",
                 "Additive", "Physical Model", "Solo/Single", "Ensemble/Kit", "Small", "Big", "Dry",
                 "Processed", "Layered", "Sequence/Loop", "Surround", "Granular"};
    v.timbres = {"High",    "Low",       "Distorted", "Clean",  "Fat",    "Thin",  "Hard",
                 "Soft",    "Muted",     "Detuned",   "Dissonant", "Noisy", "Wooden", "Exotic",
                 "Bright",  "Dark",      "Warm",      "Cold",   "Metallic"};
    // "Pad" and "Lead" matter beyond this set: SoundInfo::applySynthRule() combines them with
    // "Synth". Without them here, instrument sounds with "Synth" would end up as "Synth Misc".
    v.articulations = {"Slow Attack",     "Decaying",         "Sustained",   "Long Release", "Percussive",
                       "Long/Evolving",   "Pulsating",        "Echoing",     "Pad",          "Monophonic",
                       "Chord",           "Glide/Pitch Mod",  "Sweep/Filter Mod", "Arpeggiated", "Tempo-synced",
                       "Expressive",      "Multiple",         "Randomized",  "Lead"};
    // The effect types, effect modes and genres are the container vocabulary's
    // own words; only "Other" is the old documents' addition.
    using OV::SOUND::AttributeVocabulary;
    const AttributeVocabulary& effects = OV::SOUND::attributeVocabulary(AttributeVocabulary::kEffect);
    // The results of find() are dereferenced directly, here and below, so the container's
    // vocabulary must have the type and mode entries for effects and "Multitrack" for instruments.
    const AttributeVocabulary::WordSet& effectTypes = *effects.find(AttributeVocabulary::kType);
    // A copy, so that adding "Other" leaves the container's own vocabulary as it is.
    v.effectTypes = WordSet(effectTypes.begin(), effectTypes.end());
    v.effectTypes.insert("Other");
    const AttributeVocabulary::WordSet& effectModes = *effects.find(AttributeVocabulary::kMode);
    v.effectModes = WordSet(effectModes.begin(), effectModes.end());
    v.effectCharacteristics = {"Long",      "Short",    "Fast",       "Slow",     "Intense",
                               "Discreet",  "Nasty/Evil", "Enhancing", "Coloring", "Neutral",
                               "Alienating", "Clean-up", "Ambience",  "Spacious", "Bright",
                               "Dark",      "Warm",     "Cold",       "Metallic"};
    v.effectApplications = {"Acoustic Piano", "Electric Piano", "Organ",       "Pads/Strings", "Guitar",
                            "Bass",           "Drums/Percussion", "Brass/Woodwinds", "Vocal",   "Sequences",
                            "Loops",          "Experimental",   "Surround",    "Mastering",    "Lead"};
    const AttributeVocabulary::WordSet& genres =
        *OV::SOUND::attributeVocabulary(AttributeVocabulary::kInstrument).find("Multitrack");
    v.genres = WordSet(genres.begin(), genres.end());
}

} // namespace

void buildLegacyVocabularies()
{
    // Threads arriving together wait until the one running fill() is done; if fill() throws, the
    // next call runs it again.
    std::call_once(built, [] { fill(vocabularies()); });
}

const WordSet& legacyVocabulary(const std::string& element, bool instrumentSound)
{
    buildLegacyVocabularies();
    const Vocabularies& v = vocabularies();
    // The element name doesn't match the set names for effects: "Instrument" holds the effect type
    // and "Type" the effect mode. So "Type" gives the sources for an instrument sound and
    // effectModes for an effect.
    if (element == "Instrument") return instrumentSound ? v.instrumentCategories : v.effectTypes;
    if (element == "Type") return instrumentSound ? v.sources : v.effectModes;
    if (element == "Timbre") return instrumentSound ? v.timbres : v.effectCharacteristics;
    if (element == "Articulation") return instrumentSound ? v.articulations : v.effectApplications;
    if (element == "Genre") return v.genres;
    return v.empty;
}

} // namespace OV::SND

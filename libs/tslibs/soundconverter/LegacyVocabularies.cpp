#include "tslibs/soundconverter/LegacyVocabularies.h"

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
    v.sources = {"Acoustic", "Electric", "Analog",  "Digital",   "Synthetic", "Sample-based",  "FM",
                 "Additive", "Physical Model", "Solo/Single", "Ensemble/Kit", "Small", "Big", "Dry",
                 "Processed", "Layered", "Sequence/Loop", "Surround", "Granular"};
    v.timbres = {"High",    "Low",       "Distorted", "Clean",  "Fat",    "Thin",  "Hard",
                 "Soft",    "Muted",     "Detuned",   "Dissonant", "Noisy", "Wooden", "Exotic",
                 "Bright",  "Dark",      "Warm",      "Cold",   "Metallic"};
    v.articulations = {"Slow Attack",     "Decaying",         "Sustained",   "Long Release", "Percussive",
                       "Long/Evolving",   "Pulsating",        "Echoing",     "Pad",          "Monophonic",
                       "Chord",           "Glide/Pitch Mod",  "Sweep/Filter Mod", "Arpeggiated", "Tempo-synced",
                       "Expressive",      "Multiple",         "Randomized",  "Lead"};
    v.effectTypes = {"Delay",      "Chorus",      "Phaser/Flanger", "Reverb",       "Filter/EQ",
                     "Dynamics",   "Enhancer",    "Vocoder",        "Distortion",   "Resonator",
                     "Lo-Fi",      "Pitch Shift", "Gate/NR",        "Panning",      "Re-Sampler",
                     "Amp Simulator", "Speaker Simulator", "Restoration", "Combination", "Other"};
    v.effectModes = {"Tempo-synced", "Side-chain", "Gated",         "Tuned/MIDI", "Envelope Follower",
                     "Random",       "LFO",        "Step",          "Impulse Response", "Overdriven",
                     "Vintage",      "Multi-band", "Selective",     "Adaptive",   "Channel strip",
                     "Parallel",     "Chain",      "Stereo",        "Mono",       "Granular"};
    v.effectCharacteristics = {"Long",      "Short",    "Fast",       "Slow",     "Intense",
                               "Discreet",  "Nasty/Evil", "Enhancing", "Coloring", "Neutral",
                               "Alienating", "Clean-up", "Ambience",  "Spacious", "Bright",
                               "Dark",      "Warm",     "Cold",       "Metallic"};
    v.effectApplications = {"Acoustic Piano", "Electric Piano", "Organ",       "Pads/Strings", "Guitar",
                            "Bass",           "Drums/Percussion", "Brass/Woodwinds", "Vocal",   "Sequences",
                            "Loops",          "Experimental",   "Surround",    "Mastering",    "Lead"};
    v.genres = {"Avantgarde",   "Orchestral/Classical", "Film Music", "Ambient/Electronica", "Drum&Bass/Breaks",
                "House",        "Techno/Electro",       "Industrial", "Dance/Trance",        "HipHop/Downbeat",
                "Funk/Soul",    "Reggae/Dub",           "Latin/Afro-Cuban", "Rock",          "Pop",
                "Jazz",         "Folk/Country",         "Ethnic/World"};
}

} // namespace

void buildLegacyVocabularies()
{
    std::call_once(built, [] { fill(vocabularies()); });
}

const WordSet& legacyVocabulary(const std::string& element, bool instrumentSound)
{
    buildLegacyVocabularies();
    const Vocabularies& v = vocabularies();
    if (element == "Instrument") return instrumentSound ? v.instrumentCategories : v.effectTypes;
    if (element == "Type") return instrumentSound ? v.sources : v.effectModes;
    if (element == "Timbre") return instrumentSound ? v.timbres : v.effectCharacteristics;
    if (element == "Articulation") return instrumentSound ? v.articulations : v.effectApplications;
    if (element == "Genre") return v.genres;
    return v.empty;
}

} // namespace OV::SND

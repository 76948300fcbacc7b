#include "tslibs/ovsound/AttributeVocabulary.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace OV::SOUND {

namespace {

struct VocabularyTables {
    AttributeVocabulary vocabularies[3];
    // Per vocabulary number, the three reserved sets (in ReservedSet order),
    // kept so that the yes/no look-ups do no map search.
    const AttributeVocabulary::WordSet* reserved[3][3] = {};
};

enum ReservedSet { kReservedType, kReservedSubType, kReservedMode };

VocabularyTables& vocabularyTables()
{
    static VocabularyTables tables;
    return tables;
}

std::once_flag vocabularyBuilt;

void fillInstrumentVocabulary(AttributeVocabulary& v)
{
    v.addWords(AttributeVocabulary::kType,
               {"Bass", "Bowed Strings", "Brass", "Drums", "Flute", "Guitar", "Mallet Instruments", "Multitrack",
                "Organ", "Percussion", "Piano/Keys", "Plucked Strings", "Reed Instruments", "Sound Effects",
                "Soundscapes", "Synth Lead", "Synth Misc", "Synth Pad", "Vocal"});
    v.addWords("Piano/Keys", {"Clavinet", "Digital Piano", "Electric Piano", "Grand Piano", "Harpsichord",
                              "Other Piano/Keys", "Upright Piano"});
    v.addWords("Organ",
               {"Accordion", "Digital Organ", "Electric Organ", "Other Organ", "Pipe Organ", "Reed Organ"});
    v.addWords("Synth Lead", {"Classic Mono Lead", "Classic Poly Lead", "Dirty Lead", "Huge Lead", "Other Lead",
                              "Soft Lead", "Sync Lead", "Vox Lead"});
    v.addWords("Synth Pad", {"Airy Pad", "Basic Pad", "Bright Pad", "Chime Pad", "Chord Pad", "Deep Pad",
                             "Dirty Pad", "Evolving Pad", "Layered Pad", "Other Pad"});
    v.addWords("Synth Misc", {"Classic Synth", "FX Synth", "Melodic Sequences", "Other Sequences",
                              "Percussive Synth", "Stabs & Hits", "Sweeps & Swells"});
    v.addWords("Guitar", {"Acoustic Guitar", "Classical Guitar", "Clean E-Guitar", "Digital Guitar",
                          "Distorted E-Guitar", "Jazz Guitar"});
    v.addWords("Plucked Strings", {"Banjo", "Harp", "Koto", "Mandolin", "Other Plucked Strings", "Sitar"});
    v.addWords("Bass", {"Analog Bass", "Bass Line", "Digital Bass", "Distorted Bass", "Fingered Bass",
                        "Fretless Bass", "Picked Bass", "Slapped Bass", "Sub Bass", "Upright Bass"});
    v.addWords("Drums", {"Acoustic Drum Kit", "Analog Drum Kit", "Closed Hihat", "Cymbal", "Digital Drum Kit",
                         "Drum Pattern", "Kick Drum", "Open Hihat", "Ride", "Sliced Drum Loop", "Snare Drum", "Tom"});
    v.addWords("Percussion", {"Acoustic Perc Kit", "Bongo", "Clap", "Conga", "Cowbell", "Other Percussion",
                              "Percussion Loop", "Shaker", "Small Metal", "Synthetic Perc Kit", "Timpani", "Wooden"});
    v.addWords("Mallet Instruments", {"Bell", "Celesta", "Chime", "Glockenspiel", "Gong", "Marimba", "Other Mallet",
                                      "Vibraphone", "Xylophone"});
    v.addWords("Flute", {"Airy Flute", "Concert Flute", "Didgeridoo", "Pan Pipe", "Synthetic Flute", "Whistle"});
    v.addWords("Reed Instruments", {"Bag Pipe", "Bassoon", "Clarinet", "Harmonica", "Melodica", "Oboe", "Saxophone",
                                    "Wind Ensemble"});
    v.addWords("Brass", {"Brass Ensemble", "French Horn", "Synthetic Brass", "Trombone", "Trumpet", "Tuba"});
    v.addWords("Bowed Strings",
               {"Cello", "Double Bass", "String Ensemble", "Synth Strings", "Viola", "Violin"});
    v.addWords("Vocal", {"Female Choir", "Male Choir", "Mixed Choir", "Solo Voice", "Synth Choir", "Vocoded"});
    v.addWords("Soundscapes", {"Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity",
                               "Peaceful", "Wind & Noise"});
    v.addWords("Sound Effects",
               {"Big & Bad", "Machines", "Metal", "Nature", "Noise", "Other FX", "Shots", "Vinyl", "Water"});
    v.addWords("Multitrack", {"Ambient/Electronica", "Avantgarde", "Dance/Trance", "Drum&Bass/Breaks",
                              "Ethnic/World", "Film Music", "Folk/Country", "Funk/Soul", "HipHop/Downbeat", "House",
                              "Industrial", "Jazz", "Latin/Afro-Cuban", "Orchestral/Classical", "Pop", "Reggae/Dub",
                              "Rock", "Techno/Electro"});
    v.addWords(AttributeVocabulary::kMode,
               {"Additive", "Arpeggiated", "Chord", "Dry", "FM", "Glide/Pitch Mod", "Granular", "Long Release",
                "Long/Evolving", "Monophonic", "Percussive", "Physical Model", "Processed", "Sample-based",
                "Sequence/Loop", "Slow Attack", "Surround", "Synthetic", "Tempo-synced"});
}

void fillEffectVocabulary(AttributeVocabulary& v)
{
    v.addWords(AttributeVocabulary::kType,
               {"Amp Simulator", "Chorus", "Combination", "Delay", "Distortion", "Dynamics", "Enhancer", "Filter/EQ",
                "Gate/NR", "Lo-Fi", "Panning", "Phaser/Flanger", "Pitch Shift", "Re-Sampler", "Resonator",
                "Restoration", "Reverb", "Speaker Simulator", "Vocoder"});
    v.addWords("Delay", {"Modulated/FX Delay", "Mono Delay", "Multi Tap Delay", "Single Tap Delay", "Space Echo",
                         "Spectral Delay"});
    v.addWords("Chorus", {"Ensemble", "Multi Stage Chorus", "Rotary", "Single Stage Chorus"});
    v.addWords("Phaser/Flanger",
               {"Discreet Flanger", "Jet Flanger", "Multi Stage Phaser", "Single Stage Phaser"});
    v.addWords("Reverb", {"Convolution Reverb", "Halls", "Modulated/FX Reverb", "Plates", "Post Production Reverb",
                          "Rooms", "Spring Reverb"});
    v.addWords("Filter/EQ", {"Auto Filter", "Bandpass Filter", "Comb Filter", "Filterbank", "Graphic EQ",
                             "Highpass Filter", "Lowpass Filter", "Notch Filter", "Parametric EQ", "Spectral Filter",
                             "Wah Wah"});
    v.addWords("Dynamics", {"Amplitude Modulation", "Expander", "Limiter", "Multi Band Compressor",
                            "Single Band Compressor", "Transient Shaper", "Tremolo"});
    v.addWords("Distortion", {"Clipper", "Distorted", "Feedback", "Frequency Modulation", "Overdrive",
                              "Tape Saturation", "Tube Saturation", "Waveshaper"});
    v.addWords("Lo-Fi", {"Bit Reduction", "Downsampling"});
    v.addWords("Pitch Shift", {"Autotuner", "Doubler", "Formant Shifter", "Frequency Shifter", "Granular Shifter",
                               "Octaver", "Pitch Shifter", "Ring Modulator", "Vibrato"});
    v.addWords("Gate/NR", {"Denoiser", "Gate", "Noise Gate"});
    v.addWords("Panning", {"Panning Rotator", "Stereo Enhancer", "Stereo Maker"});
    v.addWords("Restoration", {"Click Remover", "Crackle Remover", "De-Esser"});
    v.addWords("Combination", {"Channelstrip Parallel", "Channelstrip Serial"});
    v.addWords(AttributeVocabulary::kMode,
               {"Adaptive", "Chain", "Channel strip", "Envelope Follower", "Gated", "Granular", "Impulse Response",
                "LFO", "Mono", "Multi-band", "Overdriven", "Parallel", "Random", "Selective", "Side-chain", "Step",
                "Stereo", "Tempo-synced", "Tuned/MIDI", "Vintage"});
}

// "SubType" is the union of the categories the types name; a type without
// sub-types still gets its (empty) category.
void deriveSubTypes(AttributeVocabulary& v)
{
    const AttributeVocabulary::WordSet types = v.category(AttributeVocabulary::kType);
    AttributeVocabulary::WordSet merged;
    for (const std::string& type : types) {
        const AttributeVocabulary::WordSet& words = v.category(type);
        AttributeVocabulary::WordSet next;
        std::set_union(merged.begin(), merged.end(), words.begin(), words.end(), std::back_inserter(next));
        merged = std::move(next);
    }
    v.category(AttributeVocabulary::kSubType) = std::move(merged);
}

void buildTables()
{
    VocabularyTables& t = vocabularyTables();
    fillInstrumentVocabulary(t.vocabularies[AttributeVocabulary::kInstrument]);
    deriveSubTypes(t.vocabularies[AttributeVocabulary::kInstrument]);
    fillEffectVocabulary(t.vocabularies[AttributeVocabulary::kEffect]);
    deriveSubTypes(t.vocabularies[AttributeVocabulary::kEffect]);
    for (int32_t i : {AttributeVocabulary::kInstrument, AttributeVocabulary::kEffect}) {
        t.reserved[i][kReservedMode] = &t.vocabularies[i].category(AttributeVocabulary::kMode);
        t.reserved[i][kReservedType] = &t.vocabularies[i].category(AttributeVocabulary::kType);
        t.reserved[i][kReservedSubType] = &t.vocabularies[i].category(AttributeVocabulary::kSubType);
    }
}

// The first vocabulary the device type selects, or 0.
int32_t firstVocabularyOf(int32_t deviceType)
{
    if ((deviceType & 1) != 0) return AttributeVocabulary::kInstrument;
    if ((deviceType & 2) != 0) return AttributeVocabulary::kEffect;
    return 0;
}

bool inFirstVocabulary(int32_t deviceType, std::string_view word, ReservedSet set)
{
    buildVocabulary();
    const int32_t index = firstVocabularyOf(deviceType);
    return index != 0 && AttributeVocabulary::contains(*vocabularyTables().reserved[index][set], word);
}

} // namespace

void AttributeVocabulary::addWords(const std::string& name, std::initializer_list<const char*> words)
{
    WordSet& set = categories_[name];
    set.insert(set.end(), words.begin(), words.end());
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

const AttributeVocabulary::WordSet* AttributeVocabulary::find(const std::string& name) const
{
    const auto found = categories_.find(name);
    return found == categories_.end() ? nullptr : &found->second;
}

bool AttributeVocabulary::contains(const WordSet& set, std::string_view word)
{
    return std::binary_search(set.begin(), set.end(), word,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

const AttributeVocabulary& attributeVocabulary(int32_t index)
{
    buildVocabulary();
    return vocabularyTables().vocabularies[index >= 0 && index < 3 ? index : 0];
}

void buildVocabulary() { std::call_once(vocabularyBuilt, buildTables); }

bool isVocabularyType(int32_t deviceType, std::string_view word)
{
    return inFirstVocabulary(deviceType, word, kReservedType);
}

bool isVocabularySubType(int32_t deviceType, std::string_view word)
{
    return inFirstVocabulary(deviceType, word, kReservedSubType);
}

bool isVocabularyMode(int32_t deviceType, std::string_view word)
{
    return inFirstVocabulary(deviceType, word, kReservedMode);
}

bool typeOfSubType(int32_t deviceType, std::string_view word, std::string& category)
{
    buildVocabulary();
    for (int32_t index : {AttributeVocabulary::kInstrument, AttributeVocabulary::kEffect}) {
        if ((deviceType & index) == 0) continue;
        for (const auto& [name, words] : vocabularyTables().vocabularies[index].categories()) {
            if (name == AttributeVocabulary::kType || name == AttributeVocabulary::kSubType ||
                name == AttributeVocabulary::kMode)
                continue;
            if (AttributeVocabulary::contains(words, word)) {
                category = name;
                return true;
            }
        }
    }
    return false;
}

} // namespace OV::SOUND

/*
 * Holds the fixed word lists that classify instruments and effects, and answers whether a word is
 * a type, sub-type or mode and which type a sub-type belongs to. The tables are built once, on
 * first use: each vocabulary is filled, its sub-types are merged from its types, and pointers to
 * the three reserved sets are kept for quick checks. The public functions run that build before
 * they read anything. Word sets are kept sorted and without duplicates, since the look-ups are
 * binary searches.
 */
#include "tslibs/ovsound/AttributeVocabulary.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace OV::SOUND {

namespace {

// Indexed by vocabulary number. Number 0 means no vocabulary, so its row of reserved pointers
// stays null and must not be dereferenced.
struct VocabularyTables {
    AttributeVocabulary vocabularies[3];
    // Per vocabulary number, the three reserved sets (in ReservedSet order),
    // kept so that the yes/no look-ups do no map search.
    const AttributeVocabulary::WordSet* reserved[3][3] = {};
};

// The values index the second dimension of the reserved table, so a new member needs that array
// enlarged and filled in buildTables.
enum ReservedSet { kReservedType, kReservedSubType, kReservedMode };

// The local static is constructed on the first call, so the tables can be used even while other
// globals are still being initialized.
VocabularyTables& vocabularyTables()
{
    static VocabularyTables tables;
    return tables;
}

// Guards the filling of the tables, which is separate from their construction: vocabularyTables()
// alone may return them empty.
std::once_flag vocabularyBuilt;

// The tables while buildTables fills them, without re-entering the once flag.
AttributeVocabulary& attributeVocabularyBeingBuilt(int32_t index) { return vocabularyTables().vocabularies[index]; }

// The types and sub-types in their listed order; the sorted categories
// follow from them.
void fillInstrumentVocabulary(AttributeVocabulary& v)
{
    v.addType("Piano/Keys", {"Grand Piano", "Upright Piano", "Electric Piano", "Clavinet", "Harpsichord",
                             "Digital Piano", "Other Piano/Keys"});
    v.addType("Organ", {"Electric Organ", "Digital Organ", "Pipe Organ", "Reed Organ", "Accordion", "Other Organ"});
    v.addType("Synth Lead", {"Classic Mono Lead", "Classic Poly Lead", "Sync Lead", "Huge Lead", "Dirty Lead",
                             "Vox Lead", "Soft Lead", "Other Lead"});
    v.addType("Synth Pad", {"Basic Pad", "Airy Pad", "Chime Pad", "Chord Pad", "Bright Pad", "Deep Pad", "Dirty Pad",
                            "Layered Pad", "Evolving Pad", "Other Pad"});
    v.addType("Synth Misc", {"Classic Synth", "FX Synth", "Melodic Sequences", "Other Sequences", "Sweeps & Swells",
                             "Stabs & Hits", "Percussive Synth"});
    v.addType("Guitar", {"Clean E-Guitar", "Distorted E-Guitar", "Jazz Guitar", "Acoustic Guitar", "Classical Guitar",
                         "Digital Guitar"});
    v.addType("Plucked Strings", {"Banjo", "Mandolin", "Harp", "Koto", "Sitar", "Other Plucked Strings"});
    v.addType("Bass", {"Fingered Bass", "Picked Bass", "Slapped Bass", "Fretless Bass", "Upright Bass", "Analog Bass",
                       "Digital Bass", "Distorted Bass", "Sub Bass", "Bass Line"});
    v.addType("Drums", {"Acoustic Drum Kit", "Analog Drum Kit", "Digital Drum Kit", "Kick Drum", "Snare Drum",
                        "Open Hihat", "Closed Hihat", "Tom", "Cymbal", "Ride", "Drum Pattern", "Sliced Drum Loop"});
    v.addType("Percussion", {"Acoustic Perc Kit", "Synthetic Perc Kit", "Clap", "Conga", "Bongo", "Wooden",
                             "Cowbell", "Shaker", "Small Metal", "Timpani", "Other Percussion", "Percussion Loop"});
    v.addType("Mallet Instruments", {"Vibraphone", "Marimba", "Xylophone", "Glockenspiel", "Celesta", "Chime", "Bell",
                                     "Gong", "Other Mallet"});
    v.addType("Flute", {"Concert Flute", "Pan Pipe", "Didgeridoo", "Whistle", "Airy Flute", "Synthetic Flute"});
    v.addType("Reed Instruments", {"Oboe", "Clarinet", "Bassoon", "Saxophone", "Melodica", "Harmonica", "Bag Pipe",
                                   "Wind Ensemble"});
    v.addType("Brass", {"French Horn", "Trumpet", "Trombone", "Tuba", "Brass Ensemble", "Synthetic Brass"});
    v.addType("Bowed Strings", {"Violin", "Viola", "Cello", "Double Bass", "String Ensemble", "Synth Strings"});
    v.addType("Vocal", {"Female Choir", "Male Choir", "Mixed Choir", "Synth Choir", "Solo Voice", "Vocoded"});
    v.addType("Soundscapes", {"Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity",
                              "Peaceful", "Wind & Noise"});
    v.addType("Sound Effects",
              {"Big & Bad", "Machines", "Metal", "Nature", "Noise", "Shots", "Vinyl", "Water", "Other FX"});
    // These genre names are also read back by fillEffectVocabulary, so a change here alters the
    // effects' character words and renaming the type breaks that look-up.
    v.addType("Multitrack", {"Avantgarde", "Orchestral/Classical", "Film Music", "Ambient/Electronica",
                             "Drum&Bass/Breaks", "House", "Techno/Electro", "Industrial", "Dance/Trance",
                             "HipHop/Downbeat", "Funk/Soul", "Reggae/Dub", "Latin/Afro-Cuban", "Rock", "Pop", "Jazz",
                             "Folk/Country", "Ethnic/World"});
    // Modes are a category of their own and belong to no type, so they get no parent.
    v.addWords(AttributeVocabulary::kMode,
               {"Additive", "Arpeggiated", "Chord", "Dry", "FM", "Glide/Pitch Mod", "Granular", "Long Release",
                "Long/Evolving", "Monophonic", "Percussive", "Physical Model", "Processed", "Sample-based",
                "Sequence/Loop", "Slow Attack", "Surround", "Synthetic", "Tempo-synced"});
    // Character words are kept outside the categories. A word may therefore occur here and as a
    // sub-type, as Wooden does under Percussion.
    v.addCharacterWords({"High", "Low", "Distorted", "Clean", "Fat", "Thin", "Hard", "Soft", "Muted", "Detuned",
                         "Dissonant", "Noisy", "Wooden", "Exotic", "Bright", "Dark", "Warm", "Cold", "Metallic",
                         "Acoustic", "Electric", "Analog", "Digital", "Solo/Single", "Ensemble/Kit", "Small", "Big",
                         "Layered", "Decaying", "Sustained", "Pulsating", "Echoing", "Pad", "Lead",
                         "Sweep/Filter Mod", "Expressive", "Multiple", "Randomized"});
}

void fillEffectVocabulary(AttributeVocabulary& v)
{
    v.addType("Delay", {"Mono Delay", "Single Tap Delay", "Multi Tap Delay", "Space Echo", "Modulated/FX Delay",
                        "Spectral Delay"});
    v.addType("Chorus", {"Single Stage Chorus", "Multi Stage Chorus", "Ensemble", "Rotary"});
    v.addType("Phaser/Flanger", {"Single Stage Phaser", "Multi Stage Phaser", "Discreet Flanger", "Jet Flanger"});
    v.addType("Reverb", {"Plates", "Rooms", "Halls", "Spring Reverb", "Post Production Reverb", "Convolution Reverb",
                         "Modulated/FX Reverb"});
    v.addType("Filter/EQ", {"Lowpass Filter", "Highpass Filter", "Notch Filter", "Bandpass Filter", "Comb Filter",
                            "Filterbank", "Graphic EQ", "Parametric EQ", "Wah Wah", "Auto Filter",
                            "Spectral Filter"});
    v.addType("Dynamics", {"Single Band Compressor", "Multi Band Compressor", "Expander", "Limiter",
                           "Transient Shaper", "Amplitude Modulation", "Tremolo"});
    // A type without sub-types is still recognized as a type, but typeOfSubType can never return
    // it because its category is empty.
    v.addType("Enhancer", {});
    v.addType("Vocoder", {});
    v.addType("Distortion", {"Overdrive", "Distorted", "Feedback", "Clipper", "Tube Saturation", "Tape Saturation",
                             "Frequency Modulation", "Waveshaper"});
    v.addType("Resonator", {});
    v.addType("Lo-Fi", {"Bit Reduction", "Downsampling"});
    v.addType("Pitch Shift", {"Pitch Shifter", "Octaver", "Doubler", "Autotuner", "Frequency Shifter",
                              "Formant Shifter", "Ring Modulator", "Vibrato", "Granular Shifter"});
    v.addType("Gate/NR", {"Gate", "Denoiser", "Noise Gate"});
    v.addType("Panning", {"Panning Rotator", "Stereo Maker", "Stereo Enhancer"});
    v.addType("Re-Sampler", {});
    v.addType("Amp Simulator", {});
    v.addType("Speaker Simulator", {});
    v.addType("Restoration", {"Crackle Remover", "Click Remover", "De-Esser"});
    v.addType("Combination", {"Channelstrip Serial", "Channelstrip Parallel"});
    v.addWords(AttributeVocabulary::kMode,
               {"Adaptive", "Chain", "Channel strip", "Envelope Follower", "Gated", "Granular", "Impulse Response",
                "LFO", "Mono", "Multi-band", "Overdriven", "Parallel", "Random", "Selective", "Side-chain", "Step",
                "Stereo", "Tempo-synced", "Tuned/MIDI", "Vintage"});
    // All the mode words above are repeated here, so a mode added there needs adding here as well
    // if it is to count as a character word.
    v.addCharacterWords({"Long", "Short", "Fast", "Slow", "Intense", "Discreet", "Nasty/Evil", "Enhancing",
                         "Coloring", "Neutral", "Alienating", "Clean-up", "Ambience", "Spacious", "Bright", "Dark",
                         "Warm", "Cold", "Metallic", "Tempo-synced", "Side-chain", "Gated", "Tuned/MIDI",
                         "Envelope Follower", "Random", "LFO", "Step", "Impulse Response", "Overdriven", "Vintage",
                         "Multi-band", "Selective", "Adaptive", "Channel strip", "Parallel", "Chain", "Stereo", "Mono",
                         "Granular"});
    // The genre words describe an effect's character too.
    const AttributeVocabulary::WordSet* genres =
        attributeVocabularyBeingBuilt(AttributeVocabulary::kInstrument).find("Multitrack");
    // The result of the look-up is used without a null check, so the instrument vocabulary must be
    // filled before this one. Adding the words one at a time sorts the list on each turn, which is
    // affordable for 18 genres built once.
    for (const std::string& genre : *genres) v.addCharacterWords({genre.c_str()});
}

// "SubType" is the union of the categories the types name; a type without
// sub-types still gets its (empty) category.
void deriveSubTypes(AttributeVocabulary& v)
{
    // A copy of the type names, so the loop does not depend on the categories that are accessed
    // and assigned below.
    const AttributeVocabulary::WordSet types = v.category(AttributeVocabulary::kType);
    AttributeVocabulary::WordSet merged;
    for (const std::string& type : types) {
        const AttributeVocabulary::WordSet& words = v.category(type);
        AttributeVocabulary::WordSet next;
        // Both inputs must be sorted, and the output may not overlap them, hence the separate
        // vector. For effects, Amp Simulator adds nothing, Chorus gives four words from Ensemble
        // to Single Stage Chorus, and Combination then puts Channelstrip Parallel and Channelstrip
        // Serial in front of them. A word named by two types comes out once.
        std::set_union(merged.begin(), merged.end(), words.begin(), words.end(), std::back_inserter(next));
        merged = std::move(next);
    }
    v.category(AttributeVocabulary::kSubType) = std::move(merged);
}

// Runs inside call_once, so nothing called from here may go through buildVocabulary or
// attributeVocabulary. Instruments come first because the effects borrow their genres.
void buildTables()
{
    VocabularyTables& t = vocabularyTables();
    fillInstrumentVocabulary(t.vocabularies[AttributeVocabulary::kInstrument]);
    deriveSubTypes(t.vocabularies[AttributeVocabulary::kInstrument]);
    fillEffectVocabulary(t.vocabularies[AttributeVocabulary::kEffect]);
    deriveSubTypes(t.vocabularies[AttributeVocabulary::kEffect]);
    for (int32_t i : {AttributeVocabulary::kInstrument, AttributeVocabulary::kEffect}) {
        // The pointers are taken once both vocabularies are complete. They stay good only as long
        // as the categories are neither removed nor replaced, so nothing may rebuild a vocabulary
        // later.
        t.reserved[i][kReservedMode] = &t.vocabularies[i].category(AttributeVocabulary::kMode);
        t.reserved[i][kReservedType] = &t.vocabularies[i].category(AttributeVocabulary::kType);
        t.reserved[i][kReservedSubType] = &t.vocabularies[i].category(AttributeVocabulary::kSubType);
    }
}

// The first vocabulary the device type selects, or 0.
int32_t firstVocabularyOf(int32_t deviceType)
{
    // The instrument bit wins when both are set: device type 3 gives the instrument vocabulary,
    // and 4 gives 0.
    if ((deviceType & 1) != 0) return AttributeVocabulary::kInstrument;
    if ((deviceType & 2) != 0) return AttributeVocabulary::kEffect;
    return 0;
}

// Looks at one vocabulary only. With device type 3, Delay is not found as a type, because it is an
// effect type and the instrument words are the ones searched.
bool inFirstVocabulary(int32_t deviceType, std::string_view word, ReservedSet set)
{
    buildVocabulary();
    const int32_t index = firstVocabularyOf(deviceType);
    // The test for 0 has to come first, since row 0 of the table holds null pointers.
    return index != 0 && AttributeVocabulary::contains(*vocabularyTables().reserved[index][set], word);
}

} // namespace

// Enters one type in several structures at once: the lists in their given order, the sub-type's
// parent, and the sorted categories. Calling it again for the same type merges the words into the
// category but appends a second entry to the type table.
void AttributeVocabulary::addType(const std::string& type, std::initializer_list<const char*> subTypes)
{
    TagType entry{type, {subTypes.begin(), subTypes.end()}};
    for (const std::string& subType : entry.subTypes) {
        subTypeList_.push_back(subType);
        // The first type to name a sub-type stays its parent; a later type naming it again does
        // not replace it.
        parents_.try_emplace(subType, type);
    }
    // The access creates the category even when there are no sub-types, so find() returns an empty
    // set for such a type and not null.
    WordSet& set = categories_[type];
    set.insert(set.end(), entry.subTypes.begin(), entry.subTypes.end());
    // Sorting must precede unique, which removes only neighbouring duplicates, and it also gives
    // the order that contains() needs.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    WordSet& types = categories_[kType];
    types.push_back(type);
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    // The entry is moved away last, because its sub-types are still read above.
    typeTable_.push_back(std::move(entry));
}

// Can be called repeatedly: new words are merged into the existing list. For effects, Granular
// arrives with the fixed words and the genres follow, and the list is sorted after each call.
void AttributeVocabulary::addCharacterWords(std::initializer_list<const char*> words)
{
    characterWords_.insert(characterWords_.end(), words.begin(), words.end());
    std::sort(characterWords_.begin(), characterWords_.end());
    characterWords_.erase(std::unique(characterWords_.begin(), characterWords_.end()), characterWords_.end());
}

// Returns null for a word that is no sub-type of this vocabulary. Otherwise the pointer refers to
// the stored name, so the caller must neither free it nor keep it beyond the vocabulary.
const std::string* AttributeVocabulary::parentOf(std::string_view subType) const
{
    const auto found = parents_.find(subType);
    return found == parents_.end() ? nullptr : &found->second;
}

// Adds to the category if it exists and creates it if not, without touching the type list or the
// parents.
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

// The set must be sorted by the same plain character order, or words in it may be missed. The
// match covers the whole word and its case: "pop" does not find "Pop".
bool AttributeVocabulary::contains(const WordSet& set, std::string_view word)
{
    return std::binary_search(set.begin(), set.end(), word,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

const AttributeVocabulary& attributeVocabulary(int32_t index)
{
    buildVocabulary();
    // A number outside 0 to 2 falls back to vocabulary 0, so the caller gets a valid reference for
    // any index.
    return vocabularyTables().vocabularies[index >= 0 && index < 3 ? index : 0];
}

// Threads that arrive during the build wait until it is complete. Later calls pass straight
// through, so each entry point can afford to call it.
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

// Unlike the yes/no checks, this searches both vocabularies when both bits are set: device type 3
// with Space Echo finds nothing among the instruments and then gives Delay. The category is
// written only on success, so a caller's earlier value survives a false result.
bool typeOfSubType(int32_t deviceType, std::string_view word, std::string& category)
{
    buildVocabulary();
    for (int32_t index : {AttributeVocabulary::kInstrument, AttributeVocabulary::kEffect}) {
        // The vocabulary number doubles as its bit in the device type.
        if ((deviceType & index) == 0) continue;
        for (const auto& [name, words] : vocabularyTables().vocabularies[index].categories()) {
            // These three sets are not type names. The merged sub-type set holds every sub-type,
            // so without this test Oboe could be reported under it and not under Reed Instruments.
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

#pragma once
// Between the attribute database's record and the sound container's: on the
// way into the container old attribute words become current tags (character
// words dropped, genres kept only for multitracks, each sub-type joined by its
// type); the way back adds the sound kind as a word.

#include <set>
#include <string>

namespace OV::SOUND {
class SoundInfo;
}

namespace OV::SND {

class SoundInfo;

// Always 0.
int toCurrentTags(const std::set<std::string>& attributes, std::set<std::string>& tags);
// The target is replaced; colour, modules and components do not travel. Always 0.
int exportSoundInfo(const SoundInfo& source, OV::SOUND::SoundInfo& target);
// The target keeps its colour, modules and components. Always 0.
int importSoundInfo(const OV::SOUND::SoundInfo& source, SoundInfo& target);

} // namespace OV::SND

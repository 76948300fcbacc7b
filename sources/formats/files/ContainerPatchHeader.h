#pragma once
// The patch header that a sound container keeps in its sound-header item.

#include <cstdint>

class BPath;

// The application's item domain ("OVT4") and the type of its sound-header item.
inline constexpr uint32_t kAppItemDomain = 0x4F565434;
inline constexpr uint32_t kSoundHeaderItemType = 4;

// Fills the 222-byte header from the first sound-header item of the container
// at the path, breadth first. False when the file is no readable container,
// holds no such item, or the item holds no valid container header; the buffer
// is then left alone.
bool ReadContainerPatchHeader(const BPath& path, uint8_t* header);

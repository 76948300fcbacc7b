#pragma once
// Which filter class serves a filter subtype, and the pooled creation of it
// in a module slot. Group insert slots and buses both create their filters
// here; the rebuilds own the slots and call this on the editing or loading
// thread only (creation takes pool memory).

#include <cstdint>

class BParFX;
struct BModuleSlot;

namespace filter_creation {

// The subtype stored for the console equaliser in a filter slot.
inline constexpr int32_t kEqualiserSubtype = 91;

// Subtypes of the filters built on a DSP core: they get their subtype through
// SetFilterType right after creation.
bool IsCoreFilterSubtype(int32_t subtype);

// How one filter class is made: a pooled creation into the slot.
using Creator = void (*)(BModuleSlot& slot);

// The creator the table holds for a subtype (a test's stand-in first); null
// for a subtype no class serves.
Creator CreatorOf(int32_t subtype);

// Fills the slot with the class of the subtype and hands a core filter its
// subtype. A subtype without a class, or a pool without room, leaves the slot
// empty.
void CreateFilter(BModuleSlot& slot, int32_t subtype);

// A filter block of subtype 91 is the console equaliser: the block becomes
// an effect block of that type with the equaliser's and the filter's values
// at their defaults. True when the block was converted.
bool ConvertEqualiserBlock(BParFX& block);

// An insert slot of a group: filters by subtype (91 converted first), the
// other effect types as CreateGroupInsertEffect makes them.
void CreateGroupEffect(BModuleSlot& slot, BParFX& block);

// Installs a creator for a subtype (stand-ins in tests) and returns the one
// it replaces, which the test puts back. Not while a rebuild runs.
Creator SetFilterCreatorForTesting(int32_t subtype, Creator creator);

} // namespace filter_creation

#pragma once
// The names under which stored instruments address the parameters of the
// insert and send effects. Each family belongs to one effect kind and takes
// consecutive ids; the two ids after a family stay free. A name without a
// prefix ("drive", "frequency") is no general name: it reaches its one effect
// kind only.

#include <cstdint>
#include <initializer_list>
#include <span>

struct EffectParameterFamily {
    int32_t effectKind; // the kind code of the slot's parameter block (BParFX::Type)
    int32_t firstId;    // names[i] has the id firstId + i
    std::initializer_list<const char*> names;
};

// The 40 families, 219 names; the texts are program constants.
std::span<const EffectParameterFamily> GetEffectParameterFamilies();

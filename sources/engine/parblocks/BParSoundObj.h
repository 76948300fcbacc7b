#pragma once

// The plain part that the effect, modulation and source-mode blocks share. It
// has no fields and no virtual operations of its own.
struct BParSoundObj
{
};

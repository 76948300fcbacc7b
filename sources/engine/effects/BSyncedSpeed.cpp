/*
 * Resolves a synced speed once per tempo change; the tempo is stored first, so repeated calls at
 * that tempo return false.
 */
#include "engine/effects/BSyncedSpeed.h"

#include <cmath>

bool BSyncedSpeed::Follow(float bpm, float& hz)
{
    if (!note_.synced)
        return false;
    const float tempo = BNoteValue::EffectiveTempo(bpm);
    if (tempo == tempo_)
        return false;
    tempo_ = tempo;
    const float resolved = note_.ToValue(value_, tempo);
    hz = std::isfinite(resolved) ? resolved : 0.0f;
    return true;
}

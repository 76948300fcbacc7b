#pragma once
// Root of every processing object (modulators, source machines, effects,
// filters). Such objects live in pool blocks held by a module slot and are
// always destroyed in place, never with delete. A voice runs copies of them,
// made by copy construction into its own block (BModuleSlot::clone).

#include <cstdint>

class BSoundObj {
public:
    BSoundObj() = default;
    BSoundObj& operator=(const BSoundObj&) = delete;
    virtual ~BSoundObj() = default;

    // The rate the object runs at (the sample rate for machines and effects,
    // one value per 32 samples for modulators); kinds also reset their running
    // state here.
    virtual void SetValue(float value) { rate = value; }
    // The rate alone; the running state is kept.
    virtual void SetValueDirect(float value) { rate = value; }
    // Takes over the settings and running state of an object of the same kind.
    virtual void CopyState(const BSoundObj& other) { disabled = other.disabled; }
    virtual bool IsSameKind(const BSoundObj& other) const { return typeCode == other.typeCode; }

    int32_t typeCode = -1;
    uint8_t disabled = 0;
    int32_t serial = -1;
    float rate = 0.0f;

protected:
    // Only for voice copies: a copy owns nothing of the object it came from
    // and is never destroyed (its block is simply returned).
    BSoundObj(const BSoundObj&) = default;
};

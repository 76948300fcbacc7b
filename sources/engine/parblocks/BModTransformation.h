#pragma once
// Root of the shapes (a curve or a table) that bend one modulation assignment's
// signal. Each shape is a heap object owned by its assignment entry.

namespace OV::GP {
class Stream;
}

class BModTransformation
{
public:
    virtual ~BModTransformation() = default;

    virtual void Reset() = 0;
    virtual bool IsTable() const = 0;
    virtual void Write(OV::GP::Stream& stream) const = 0;
    virtual void Read(OV::GP::Stream& stream) = 0;
    // Reads like Read but takes over only values that differ; true when
    // anything changed.
    virtual bool ReadIfChanged(OV::GP::Stream& stream) = 0;

protected:
    BModTransformation() = default;
    BModTransformation(const BModTransformation&) = default;
    BModTransformation& operator=(const BModTransformation&) = default;
};

#pragma once
// Packs instrument libraries. The engine creates one at construction; the
// packing itself comes with the instrument interface.

#include <cstdint>

class BEngine;

class BLibraryPacker {
public:
    BLibraryPacker(int32_t limit, BEngine* engine) : limit_(limit), engine_(engine) {}
    BLibraryPacker(const BLibraryPacker&) = delete;
    BLibraryPacker& operator=(const BLibraryPacker&) = delete;
    ~BLibraryPacker() = default;

    int32_t GetLimit() const { return limit_; }
    BEngine* GetEngine() const { return engine_; }

private:
    int32_t limit_;
    BEngine* engine_;
};

#pragma once
// A FreeType face of one font data at one pixel size, with the glyphs rendered
// from it, shared by every TrueType font of that data and size. UI thread only.

#include <cstdint>
#include <map>
#include <memory>

struct FT_FaceRec_;

namespace OV::VUX::DETAIL {

class FontDataManager;

struct Glyph {
    int32_t advance = 0; // 26.6 fixed point
    int32_t top = 0;     // above the baseline
    int32_t left = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    std::unique_ptr<uint8_t[]> coverage; // null when empty
};

class SizedFontData {
public:
    // Takes over the face.
    SizedFontData(FT_FaceRec_* face, int32_t pixelSize, uint64_t key);
    virtual ~SizedFontData();
    SizedFontData(const SizedFontData&) = delete;
    SizedFontData& operator=(const SizedFontData&) = delete;

    // Null when neither the character nor "?" can be had.
    const Glyph* getGlyph(uint32_t codePoint, int32_t renderMode);
    int32_t lineHeight() const;
    // 26.6 fixed point; 0 for a face without kerning.
    int32_t kerning(uint32_t first, uint32_t second) const;
    int32_t pixelSize() const { return pixelSize_; }
    uint64_t key() const { return key_; }

private:
    FT_FaceRec_* face_;
    int32_t pixelSize_;
    uint64_t key_;
    std::map<uint64_t, std::unique_ptr<Glyph>> glyphs_;
};

// Faces by font data id and pixel size; both have a full 32 bits of the key.
class SizedFontDataManager {
public:
    explicit SizedFontDataManager(FontDataManager& fontData) : fontDataManager_(fontData) {}
    ~SizedFontDataManager();
    SizedFontDataManager(const SizedFontDataManager&) = delete;
    SizedFontDataManager& operator=(const SizedFontDataManager&) = delete;

    static uint64_t key(uint32_t fontDataId, int32_t pixelSize)
    {
        return uint64_t(uint32_t(pixelSize)) << 32 | fontDataId;
    }
    // Null when the data is missing or no face of that size can be made from it.
    SizedFontData* acquire(uint64_t key);
    // There is no index of faces: they are made from the font data on demand, so only
    // the empty set 0 loads.
    bool loadSet(uint32_t setId);
    // Ends every face whatever its count, giving its data back.
    void unloadAll();
    bool isLoaded() const { return loaded_; }
    void release(uint64_t key);
    int32_t useCount(uint64_t key) const;

private:
    struct Entry {
        std::unique_ptr<SizedFontData> data;
        int32_t uses = 0;
    };
    std::unique_ptr<SizedFontData> loadResource(uint64_t key);
    void endFaces();

    FontDataManager& fontDataManager_;
    std::map<uint64_t, Entry> entries_;
    bool loaded_ = false;
};

} // namespace OV::VUX::DETAIL

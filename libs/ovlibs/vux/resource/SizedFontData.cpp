/*
 * Keeps FreeType faces shared by font data id and pixel size, and caches the glyphs rendered from
 * each. acquire finds or makes a face and counts the use; release ends it at the last one. Each
 * entry also holds one count on its font data, because FreeType reads the face from that memory in
 * place: the face must be done before the data is given back. getGlyph renders on first request
 * and then serves from the cache.
 */
#include "vux/resource/SizedFontData.h"

#include "vux/resource/FontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace OV::VUX::DETAIL {

namespace {

constexpr uint32_t kQuestionMark = 63;
// Rendered, unhinted: the same coverage on every machine with this FreeType.
constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_HINTING;

// The code point owns the low 32 bits, so planes above the first cannot meet a render mode.
uint64_t glyphKey(uint32_t codePoint, int32_t renderMode)
{
    // Code point 65 in mode 2 becomes 0x200000041.
    return uint64_t(uint32_t(renderMode)) << 32 | codePoint;
}

// Copies everything out of the face's glyph slot, since the next load overwrites it. A blank
// character such as a space has no bitmap but still yields a glyph, with its advance and null
// coverage.
std::unique_ptr<Glyph> renderGlyph(FT_Face face, uint32_t codePoint)
{
    // A character outside the charmap would load the empty .notdef box.
    if (FT_Get_Char_Index(face, codePoint) == 0 || FT_Load_Char(face, codePoint, kLoadFlags) != 0) return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && bitmap.width > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
    auto glyph = std::make_unique<Glyph>();
    glyph->advance = int32_t(slot->advance.x);
    glyph->top = slot->bitmap_top;
    glyph->left = slot->bitmap_left;
    glyph->width = int32_t(bitmap.width);
    glyph->rows = int32_t(bitmap.rows);
    glyph->pitch = std::abs(bitmap.pitch);
    const size_t bytes = size_t(glyph->rows) * size_t(glyph->pitch);
    if (bytes > 0 && bitmap.buffer != nullptr) {
        glyph->coverage = std::make_unique<uint8_t[]>(bytes);
        for (int32_t row = 0; row < glyph->rows; ++row) {
            // A negative pitch means the rows flow upwards in memory.
            const uint8_t* from = bitmap.pitch >= 0 ? bitmap.buffer + size_t(row) * size_t(glyph->pitch)
                                                    : bitmap.buffer + size_t(glyph->rows - 1 - row) * size_t(glyph->pitch);
            std::memcpy(glyph->coverage.get() + size_t(row) * size_t(glyph->pitch), from, size_t(glyph->pitch));
        }
    }
    return glyph;
}

} // namespace

SizedFontData::SizedFontData(FT_FaceRec_* face, int32_t pixelSize, uint64_t key)
    : face_(face), pixelSize_(pixelSize), key_(key)
{
}

SizedFontData::~SizedFontData()
{
    glyphs_.clear();
    FT_Done_Face(face_);
}

int32_t SizedFontData::lineHeight() const
{
    // Metrics are in 1/64 pixel: a height of 1184 is 18.5 and rounds to 19.
    return int32_t(std::lround(double(face_->size->metrics.height) / 64.0));
}

int32_t SizedFontData::kerning(uint32_t first, uint32_t second) const
{
    if (!FT_HAS_KERNING(face_)) return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(face_, FT_Get_Char_Index(face_, first), FT_Get_Char_Index(face_, second), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return int32_t(delta.x);
}

// The render mode only separates cache entries and is not passed to the renderer. Results stay
// valid until this object is destroyed, as no entry is dropped earlier.
const Glyph* SizedFontData::getGlyph(uint32_t codePoint, int32_t renderMode)
{
    const uint64_t key = glyphKey(codePoint, renderMode);
    if (const auto cached = glyphs_.find(key); cached != glyphs_.end()) return cached->second.get();
    if (std::unique_ptr<Glyph> glyph = renderGlyph(face_, codePoint)) {
        const Glyph* result = glyph.get();
        glyphs_[key] = std::move(glyph);
        return result;
    }
    // Stops the recursion: when the face lacks "?" itself there is nothing left to try.
    if (codePoint == kQuestionMark) return nullptr;
    // Only "?" is cached, so a face that gains nothing keeps no entry per missing character.
    return getGlyph(kQuestionMark, 0);
}

SizedFontDataManager::~SizedFontDataManager()
{
    // Called directly because unloadAll returns early when no set was loaded, while acquire makes
    // faces regardless.
    endFaces();
}

bool SizedFontDataManager::loadSet(uint32_t setId)
{
    loaded_ = setId == 0;
    return loaded_;
}

void SizedFontDataManager::unloadAll()
{
    if (!loaded_) return;
    endFaces();
    loaded_ = false;
}

void SizedFontDataManager::endFaces()
{
    // The faces go first; each gives its data back.
    for (auto& [key, entry] : entries_) {
        entry.data.reset();
        fontDataManager_.release(uint32_t(key));
    }
    entries_.clear();
}

std::unique_ptr<SizedFontData> SizedFontDataManager::loadResource(uint64_t key)
{
    // Undoes key(): id 5 at 16 pixels is 0x1000000005, giving back 5 and 16.
    const auto fontDataId = uint32_t(key);
    const auto pixelSize = int32_t(key >> 32);
    FontData* data = fontDataManager_.acquire(fontDataId, 0);
    if (data == nullptr) return nullptr;
    FT_Face face = nullptr;
    FT_Library library = FontDataManager::library();
    const bool made = library != nullptr && pixelSize > 0 && data->size > 0 &&
                      FT_New_Memory_Face(library, data->bytes, FT_Long(data->size), 0, &face) == 0;
    // On success the count on the data stays with the new face until its entry ends; on failure
    // the face, if made, is ended first and the count is then returned below.
    if (made && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0)
        return std::make_unique<SizedFontData>(face, pixelSize, key);
    if (made) FT_Done_Face(face);
    fontDataManager_.release(fontDataId);
    return nullptr;
}

SizedFontData* SizedFontDataManager::acquire(uint64_t key)
{
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        std::unique_ptr<SizedFontData> data = loadResource(key);
        if (data == nullptr) return nullptr;
        // Stored with no uses; the increment below serves new and found entries alike. A failed
        // load leaves no entry, so the next acquire tries again.
        found = entries_.emplace(key, Entry{std::move(data), 0}).first;
    }
    ++found->second.uses;
    return found->second.data.get();
}

void SizedFontDataManager::release(uint64_t key)
{
    const auto found = entries_.find(key);
    if (found == entries_.end() || --found->second.uses > 0) return;
    entries_.erase(found);
    fontDataManager_.release(uint32_t(key));
}

int32_t SizedFontDataManager::useCount(uint64_t key) const
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? 0 : found->second.uses;
}

} // namespace OV::VUX::DETAIL

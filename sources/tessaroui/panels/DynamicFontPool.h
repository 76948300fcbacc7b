#pragma once
// Fonts made at run time from pictures that instruments bring along, shared by
// every caller asking for the same picture and taken out of the toolkit when
// the last one gives its font back. Font ids start above every id the
// executable's own fonts use and are never handed out twice in a run.
// UI thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace OV::VUX {
class FontManager;
class PictureManager;
} // namespace OV::VUX

class DynamicFontPool {
public:
    static constexpr int32_t kFirstPooledId = 5678;

    class IFontRef {
    public:
        IFontRef() = default;
        IFontRef(const IFontRef&) = delete;
        IFontRef& operator=(const IFontRef&) = delete;
        virtual ~IFontRef() = default;

        // 0 when no toolkit font stands behind the reference.
        virtual uint32_t getFontId() const = 0;
        virtual int32_t getKey() const { return key_; }
        virtual void setKey(int32_t key) { key_ = key; }
        virtual void addUse() { ++useCount_; }
        virtual void removeUse() { --useCount_; }
        virtual int32_t getUseCount() const { return useCount_; }

    private:
        int32_t key_ = 0;
        int32_t useCount_ = 0;
    };

    // The toolkit side, kept apart so that the pool does not depend on it.
    class INativeFontManager {
    public:
        virtual ~INativeFontManager() = default;
        virtual std::unique_ptr<IFontRef> createFont(uint32_t fontId, int32_t key) = 0;
        virtual void releaseFont(IFontRef& ref) = 0;
    };

    explicit DynamicFontPool(INativeFontManager& native) : native_(native) {}
    DynamicFontPool(const DynamicFontPool&) = delete;
    DynamicFontPool& operator=(const DynamicFontPool&) = delete;

    // The process's pool, its fonts made in these managers from now on; null
    // (and nothing changed) when either is missing.
    static DynamicFontPool* instance(OV::VUX::FontManager* fonts, OV::VUX::PictureManager* pictures);

    // The font made from the picture. The id is used up even when the toolkit
    // could not make the font; it then names no font.
    uint32_t acquireFont(int32_t pictureId);
    // Ids the pool does not hold are ignored.
    void releaseFont(uint32_t fontId);

private:
    INativeFontManager& native_;
    // Owned by the font-id index; the key index points into it.
    std::unordered_map<uint32_t, std::unique_ptr<IFontRef>> byFontId_;
    std::unordered_map<int32_t, IFontRef*> byKey_;
    int32_t nextFontId_ = kFirstPooledId;
};

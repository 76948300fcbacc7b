#include "ResourceSource.h"

#include "ControlProperties.h"
#include "RescLine.h"

#include "gp/MemoryStream.h"
#include "platform/Rect.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/FontRecord.h"
#include "vux/resource/PictureManager.h"

#include <memory>

namespace OV::RESC {

namespace {

using VUX::Control;
using VUX::Font;
using VUX::FontManager;
using VUX::Form;
using VUX::PictureManager;
namespace DETAIL = VUX::DETAIL;

template <typename Write> std::vector<uint8_t> rescBytes(Write write)
{
    GP::MemoryStream stream;
    if (!stream.open(GP::kModeWrite, 256, 2.0f)) throw RescFailure{"out of memory"};
    if (!write(stream)) throw RescFailure{"the record could not be written"};
    const uint8_t* data = stream.memory().data();
    return {data, data + stream.memory().position()};
}

// The resource under construction; the first line of a source says which.
class RescBuilder {
public:
    virtual ~RescBuilder() = default;
    virtual void line(const std::string& keyword, RescLine& words) = 0;
    virtual void finish(std::vector<CompiledResource>& out) = 0;
};

class RescFormBuilder : public RescBuilder {
public:
    explicit RescFormBuilder(uint32_t id) : id_(id) {}

    void line(const std::string& keyword, RescLine& words) override
    {
        if (keyword == "size") {
            const int32_t width = words.int32("width");
            const int32_t height = words.int32("height");
            form_.setSize({width, height});
        } else if (keyword == "background") {
            const std::string kind = words.word("background kind");
            if (kind == "colour") {
                form_.setBackgroundMode(DETAIL::PanelItem::kColourFill);
                form_.setBackgroundColor(words.uint32("colour"));
            } else if (kind == "picture") {
                form_.setBackgroundMode(DETAIL::PanelItem::kPictureFill);
                form_.setBackgroundPictureId(words.id("picture id"));
            } else if (kind == "none") {
                form_.setBackgroundMode(DETAIL::PanelItem::kNoFill);
            } else {
                throw RescFailure{"unknown background " + kind};
            }
        } else if (keyword == "control") {
            addControl(words);
        } else {
            throw RescFailure{"unknown form line " + keyword};
        }
        words.finish();
    }

    void finish(std::vector<CompiledResource>& out) override
    {
        out.push_back({"FRM", id_, rescBytes([this](GP::Stream& stream) { return form_.save(stream); })});
    }

private:
    // control <type> <id> rect <left> <top> <right> <bottom> layer <n> anchors <bits>
    void addControl(RescLine& words)
    {
        const std::string type = words.word("control type");
        const int32_t id = words.int32("control id");
        if (id <= 0) throw RescFailure{"control id must be positive"};
        for (const int32_t used : ids_)
            if (used == id) throw RescFailure{"control id " + std::to_string(id) + " is used twice"};
        words.expect("rect");
        GP::Rect rect;
        rect.left = rescCoordinate(words, "left");
        rect.top = rescCoordinate(words, "top");
        rect.right = rescCoordinate(words, "right");
        rect.bottom = rescCoordinate(words, "bottom");
        words.expect("layer");
        const int32_t layer = words.int32("layer");
        if (layer < 0 || layer >= Form::kLayerCount) throw RescFailure{"layer must be 0 to 6"};
        words.expect("anchors");
        const int32_t anchors = words.int32("anchors");

        std::unique_ptr<Control> control(VUX::createControl(type.c_str()));
        if (control == nullptr) throw RescFailure{"unknown control type " + type};
        control->setId(id);
        control->setRect(rect);
        control->setLayer(layer);
        control->setAnchors(anchors);
        readControlProperties(*control, words);
        form_.addControl(control.release());
        ids_.push_back(id);
    }

    uint32_t id_;
    Form form_;
    std::vector<int32_t> ids_;
};

class RescPictureIndexBuilder : public RescBuilder {
public:
    explicit RescPictureIndexBuilder(uint32_t id) : id_(id) {}

    // picture <id> [transparent 0|1] [frames <count>] [layout <n>] [sliceRows <top> <bottom>]
    //   [sliceColumns <left> <right>]: a sliced picture stretches between the margins it keeps.
    void line(const std::string& keyword, RescLine& words) override
    {
        if (keyword != "picture") throw RescFailure{"unknown picture index line " + keyword};
        const uint32_t id = words.id("picture id");
        if (pictures_.findEntry(id) != nullptr) throw RescFailure{"picture " + std::to_string(id) + " is listed twice"};
        DETAIL::PictureEntry& entry = pictures_.entryFor(id);
        while (!words.atEnd()) {
            const std::string property = words.word("property");
            if (property == "transparent")
                entry.setHasAlpha(words.int32("transparent") != 0);
            else if (property == "frames")
                entry.setFrameCount(words.int32("frames"));
            else if (property == "layout")
                entry.setFrameLayout(words.int32("layout"));
            else if (property == "sliceRows") {
                entry.setVerticalSlicing(true);
                entry.setTopMargin(words.int32("top margin"));
                entry.setBottomMargin(words.int32("bottom margin"));
            } else if (property == "sliceColumns") {
                entry.setHorizontalSlicing(true);
                entry.setLeftMargin(words.int32("left margin"));
                entry.setRightMargin(words.int32("right margin"));
            } else
                throw RescFailure{"unknown picture property " + property};
        }
    }

    void finish(std::vector<CompiledResource>& out) override
    {
        out.push_back({"PM", id_, rescBytes([this](GP::Stream& stream) { return pictures_.writeIndex(stream); })});
    }

private:
    uint32_t id_;
    PictureManager pictures_;
};

class RescFontIndexBuilder : public RescBuilder {
public:
    explicit RescFontIndexBuilder(uint32_t id) : id_(id) {}

    // font <id> truetype <pixel size> <data id> <colour>
    // font <id> strip <picture id>
    void line(const std::string& keyword, RescLine& words) override
    {
        if (keyword != "font") throw RescFailure{"unknown font index line " + keyword};
        const uint32_t id = words.id("font id");
        if (fonts_.findEntry(id) != nullptr) throw RescFailure{"font " + std::to_string(id) + " is listed twice"};
        Font font;
        const std::string kind = words.word("font kind");
        if (kind == "truetype") {
            font.setKind(Font::kTrueTypeFont);
            font.setPixelSize(words.int32("pixel size"));
            const uint32_t data = words.id("font data id");
            font.setFontDataIds(data, data);
            font.textColour = words.uint32("text colour");
        } else if (kind == "strip") {
            font.setKind(Font::kPictureFont);
            font.setStripPictureId(words.id("strip picture id"));
        } else {
            throw RescFailure{"unknown font kind " + kind};
        }
        words.finish();
        fonts_.entryFor(id);
        records_.push_back(
            {"FNT", id, rescBytes([&font](GP::Stream& stream) { return VUX::writeFontRecord(stream, font); })});
    }

    void finish(std::vector<CompiledResource>& out) override
    {
        out.push_back({"FM", id_, rescBytes([this](GP::Stream& stream) { return fonts_.writeIndex(stream); })});
        for (CompiledResource& record : records_)
            out.push_back(std::move(record));
    }

private:
    uint32_t id_;
    FontManager fonts_;
    std::vector<CompiledResource> records_;
};

std::unique_ptr<RescBuilder> rescBuilderFor(const std::string& keyword, RescLine& words)
{
    std::unique_ptr<RescBuilder> builder;
    if (keyword == "form")
        builder = std::make_unique<RescFormBuilder>(words.id("form id"));
    else if (keyword == "pictures")
        builder = std::make_unique<RescPictureIndexBuilder>(words.id("picture set id"));
    else if (keyword == "fonts")
        builder = std::make_unique<RescFontIndexBuilder>(words.id("font set id"));
    else
        throw RescFailure{"a source begins with form, pictures or fonts, not " + keyword};
    words.finish();
    return builder;
}

// Where the line's comment begins: a hash mark outside quotes (a quoted
// text may hold one), or the end.
size_t rescCommentStart(std::string_view line)
{
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '"') quoted = !quoted;
        if (line[at] == '#' && !quoted) return at;
    }
    return line.size();
}

} // namespace

CompileResult compileResourceSource(std::string_view text, const std::string& fileName)
{
    CompileResult result;
    std::unique_ptr<RescBuilder> builder;
    int lineNumber = 0;
    try {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++lineNumber;
            line = line.substr(0, rescCommentStart(line));
            RescLine words(line);
            if (words.empty()) continue;
            const std::string keyword = words.word("keyword");
            if (builder == nullptr)
                builder = rescBuilderFor(keyword, words);
            else
                builder->line(keyword, words);
        }
        if (builder == nullptr) throw RescFailure{"the source is empty"};
        builder->finish(result.resources);
    } catch (const RescFailure& failure) {
        result.resources.clear();
        result.error = fileName + ":" + std::to_string(lineNumber) + ": " + failure.what;
    }
    return result;
}

} // namespace OV::RESC

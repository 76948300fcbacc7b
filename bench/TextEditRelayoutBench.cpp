// The script editor's edit laying out a 5000-line script again (what every
// Backspace, Delete, paste and cut does: the line table, the brace states
// and every line measured) against filling the edit's area with one colour.

#include "BaselineReporter.h"

#include "gp/ResourceRegistry.h"
#include "memory/BPoolString.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/resource/Font.h"
#include "vux/resource/tests/StockResources.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times a text edit handling a Backspace key over a 5000-line script, with a plain rectangle fill
// of the same 600x400 area as the baseline. scene() builds one EditScene on first use, and both
// benchmarks take what they need from it: PlainFill the picture, Relayout the edit. The edit is
// attached to a BenchParent, which supplies real font and picture managers and ignores every other
// request, so no window or form is needed.
constexpr int32_t kWidth = 600;
constexpr int32_t kHeight = 400;
constexpr int32_t kLines = 5000;
constexpr uint32_t kFontId = 29;

// A parent that hands out the fonts and takes what the edit asks of a form.
class BenchParent : public OV::VUX::ControlParent {
public:
    void setControlFocus(OV::VUX::Control*, bool) override {}
    // Null means that no control holds the mouse capture; setCaptureControl drops what it is
    // given, so this answer never changes.
    OV::VUX::Control* getCaptureControl() const override { return nullptr; }
    void setCaptureControl(OV::VUX::Control*) override {}
    void invalidateRegion(const OV::GP::Region&) override {}
    void invalidateRect(const OV::GP::Rect&) override {}
    void controlLayerChanged(OV::VUX::Control*) override {}
    void bringControlToFront(OV::VUX::Control*) override {}
    void controlEnabledChanged(OV::VUX::Control*) override {}
    void controlVisibilityChanged(OV::VUX::Control*) override {}
    void controlMoved(OV::VUX::Control*) override {}
    void setCursorOwner(OV::VUX::Control*, int32_t) override {}
    void clearHintControl() override {}
    void addTimer(OV::UIA::EventTarget*, int32_t, int32_t) override {}
    void removeTimer(OV::UIA::EventTarget*, int32_t) override {}
    void formPointToWindow(OV::GP::Point&) override {}
    OV::VUX::PictureManager* getPictureManager() const override { return pictures.get(); }
    OV::VUX::FontManager* getFontManager() const override { return fonts.get(); }

    // Created before fonts, because the next initialiser passes this pointer on; swapping the two
    // members would hand over one that is not yet set.
    std::unique_ptr<OV::VUX::TESTS::StockPictures> pictures = std::make_unique<OV::VUX::TESTS::StockPictures>();
    std::unique_ptr<OV::VUX::TESTS::StockFonts> fonts = std::make_unique<OV::VUX::TESTS::StockFonts>(pictures.get());
};

struct EditScene {
    EditScene()
    {
        OV::GP::initRegionNodeAllocator();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        faceBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        OV::GP::registerIndexedResource("TTFd", 1, {faceBytes.data(), faceBytes.size()});
        auto font = std::make_unique<OV::VUX::Font>();
        font->kind = OV::VUX::Font::kTrueTypeFont;
        font->pixelSize = 12;
        font->create(parent.pictures.get(), parent.fonts.get());
        // Read before the move below, which leaves the local pointer null. Relayout checks the
        // flag later instead of looking the font up again.
        fontMade = font->normalFont != nullptr;
        parent.fonts->add(kFontId, std::move(font));
        // The same id the font was just added under; this is the edit's only link to it.
        edit.SetFontId(kFontId);
        edit.setRect({0, 0, kWidth, kHeight});
        edit.attach(&parent);
        edit.setEnabled(true);
        edit.setVisible(true);
        edit.setFocused(true);
        std::string script;
        for (int32_t i = 0; i < kLines; ++i)
            script += "on note {\tplay_note($EVENT_NOTE + " + std::to_string(i % 12) + ", 100, 0, -1) }\n";
        edit.SetText(BPoolString(script.c_str()));
        picture.setSize(kWidth, kHeight, false);
    }
    // Registered by pointer and length, so the bytes are kept here as long as the scene exists.
    std::vector<char> faceBytes;
    BenchParent parent;
    MultiLineTextEdit edit;
    OV::UIA::Picture picture;
    bool fontMade = false;
};

EditScene& scene()
{
    // Allocated once and never deleted, so no destructor of the edit, its parent or the fonts runs
    // at exit, when other statics may already be gone.
    static EditScene* made = new EditScene;
    return *made;
}

void PlainFill(benchmark::State& state)
{
    OV::UIA::Picture& picture = scene().picture;
    for (auto _ : state) {
        picture.fillRect(0, 0, kWidth, kHeight, 0xFF2B3034);
        benchmark::DoNotOptimize(picture.pixels());
        benchmark::ClobberMemory();
    }
}

// Backspace at the text's start removes nothing and lays out everything.
void Relayout(benchmark::State& state)
{
    EditScene& s = scene();
    // Without the face the edit would have no glyph widths to measure, so the run is reported as
    // an error instead of a time. PlainFill needs no font and runs either way.
    if (!s.fontMade) {
        state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
        return;
    }
    // One record serves every iteration. The measurement relies on the caret being at the start:
    // anywhere else each key press would take a character away, and the script would shrink as the
    // run went on.
    OV::UIA::KeyRecord backspace{OV::UIA::kKeyBackspace};
    for (auto _ : state) {
        s.edit.handleEvent(OV::UIA::WindowEvent::kKeyDown, &backspace, 0);
        benchmark::DoNotOptimize(s.edit.GetLineCount());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("text edit relayout 5000 lines 600x400/baseline", PlainFill);
    benchmark::RegisterBenchmark("text edit relayout 5000 lines 600x400/ours", Relayout);
    return bench::runWithRatios(argc, argv);
}

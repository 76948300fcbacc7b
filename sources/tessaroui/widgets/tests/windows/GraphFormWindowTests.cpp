// The graph widgets on a form of their own resource set, in a real window
// on an X server of the program's own, worked by xdotool: the curve editor
// on a real engine's modulation target, dragged and right-clicked, and the
// impulse envelope's handle dragged; the engine's curve is read back after
// each gesture and the window compared with its reference during and after
// the drag. Timers are stepped, so repaints come by passes, never by waiting.

#include "SteppedTimers.h"
#include "WindowTestServer.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "tessaroui/widgets/CurveEditor.h"
#include "tessaroui/widgets/DyxZoneArrangement.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/IREnvelope.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/ResourceManager.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace graph_form_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;
namespace Notice = OV::VUX::ControlNotice;

constexpr int32_t kGraphForm = 1;
constexpr int32_t kCurveEditor = 1;
constexpr int32_t kEnvelope = 2;
constexpr int32_t kGraph = 4;
constexpr int32_t kCrossfade = 6;
constexpr int32_t kArrangement = 7;
constexpr int32_t kMarker = 9;
constexpr int32_t kLabelFont = 1;
constexpr int32_t kVolumeTarget = 2;

class Heard : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t id, int32_t code, void* /*data*/) override
    {
        if (code == Notice::kValueChanged && id == kEnvelope) ++envelopeChanges;
        if (code == Notice::kGestureEnded && id == kMarker) ++markerClicks;
        return false;
    }
    int32_t envelopeChanges = 0;
    int32_t markerClicks = 0;
};

class GraphFormWindowTest : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::string reason;
        server_ = WindowTestServer::get(reason);
        if (server_ == nullptr) GTEST_SKIP() << reason;
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        ASSERT_NO_FATAL_FAILURE(engine_test::SetSquareLfo(*program->GetGroup(0), kVolumeTarget, 0.5f, 2.0f));
        Entry().UseCurve();
        ASSERT_TRUE(OV::VUX::isToolkitInitialised() || OV::VUX::initToolkit());
        RegisterWidgetTypes();
        ASSERT_TRUE(resources.load(1, 1));
        run({"xdotool", "mousemove", "1200", "1000"});
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void TearDown() override
    {
        frame_.reset();
        resources.unload();
        if (OV::VUX::isToolkitInitialised()) OV::VUX::exitToolkit();
        if (server_ != nullptr) server_->pumpPending();
        EngineWithSamples::TearDown();
    }

    BModAssignment& Entry() { return program->GetGroup(0)->internalModulators.Get(0)->assignments[0]; }
    BModCurve& Curve() { return *dynamic_cast<BModCurve*>(Entry().curve.get()); }

    // The form in a window of its size; its owner binds the widgets as the
    // panels do: the curve editor to the group's first modulator's target,
    // the graphs and the arrangement to what they show.
    void open()
    {
        frame_ = std::make_unique<MainFrame>(nullptr, nullptr, true);
        auto loaded = std::make_unique<OV::VUX::Form>();
        loaded->setResourceManager(&resources);
        ASSERT_TRUE(loaded->loadFromResource(kGraphForm));
        form_ = loaded.get();
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager());
        manager.setOwnsForms(true);
        manager.appendForm(loaded.release(), true);
        control<CurveEditor>(kCurveEditor).SetFontId(kLabelFont);
        control<CurveEditor>(kCurveEditor).SetTarget(engine.get(), 0, 0, 0, 0);
        control<IREnvelope>(kEnvelope).addListener(&heard);
        form_->findControl(kMarker)->addListener(&heard);
        auto& graph = control<GraphDisplay>(kGraph);
        for (int32_t i = 0; i < graph.ValueCount(); ++i)
            graph.SetValue(i, 0.5f + 0.4f * float(std::sin(i * 0.03)), i + 1 == graph.ValueCount());
        auto& crossfade = control<GraphDisplay>(kCrossfade);
        crossfade.bipolar = true;
        crossfade.fillColour = 0;
        for (int32_t i = 0; i < crossfade.ValueCount(); ++i)
            crossfade.SetValue(i, float(std::cos(i * 0.01)), i + 1 == crossfade.ValueCount());
        auto& arrangement = control<DyxZoneArrangement>(kArrangement);
        for (const auto role :
             {DyxZoneArrangement::kEvenFont, DyxZoneArrangement::kOddFont, DyxZoneArrangement::kSelectedFont})
            arrangement.SetFontId(role, kLabelFont);
        arrangement.layerCount = 2;
        arrangement.layers[0] = {1.0f, -1, -1, {0.0f, 0.0f, 0.3f, 0.5f, 0.6f}};
        arrangement.layers[1] = {1.0f, -1, -1, {0.4f, 0.5f, 0.7f, 1.0f, 1.0f}};
        arrangement.selectedLayer = 0;
        arrangement.position = 0.4f;
        const OV::UIA::Size size = form_->getSize();
        frame_->create(sizedProperties(40, 40, size.width, size.height));
        frame_->show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return frame_->isVisible(); }));
        frame_->setFocus();
        server().pumpPending();
        window_ = std::to_string(xWindowOf(*frame_));
    }

    template <typename T> T& control(int32_t id)
    {
        auto* found = dynamic_cast<T*>(form_ != nullptr ? form_->findControl(id) : nullptr);
        if (found == nullptr) throw std::runtime_error("the form has no such control " + std::to_string(id));
        return *found;
    }

    WindowTestServer& server() { return *server_; }
    void run(const std::vector<std::string>& command) { server().run(command); }
    void moveTo(int32_t x, int32_t y)
    {
        run({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void press() { run({"xdotool", "mousedown", "1"}); }
    void release() { run({"xdotool", "mouseup", "1"}); }
    void clickAt(int32_t x, int32_t y, int32_t button)
    {
        moveTo(x, y);
        run({"xdotool", "click", std::to_string(button)});
    }
    bool waitFor(const std::function<bool()>& done) { return server().pumpUntil(done); }
    // A click on the marker: once heard, every event sent before was handled.
    void settle()
    {
        const int32_t before = heard.markerClicks;
        clickAt(404, 278, 1);
        ASSERT_TRUE(waitFor([&] { return heard.markerClicks > before; }));
    }

    // What the window shows, after the dirty parts are painted, against the
    // reference; labels may differ a little where FreeType hints otherwise.
    void expectShows(const std::string& name)
    {
        timers.passes(1);
        server().pumpPending();
        const ServerImage shown = server().capture(xWindowOf(*frame_));
        std::vector<uint32_t> pixels(shown.pixels);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        testing_support::expectMatchesGoldenPicture(pixels.data(), shown.width, shown.height,
                                                    testing_support::besideProgramText(TESSAROWIDGETS_TEST_DATA), name,
                                                    "tessarographs_window_tests", 40,
                                                    size_t(shown.width) * size_t(shown.height) / 100);
    }

    testing_support::SteppedTimers timers;
    OV::VUX::ResourceManager resources;
    Heard heard;

private:
    WindowTestServer* server_ = nullptr;
    std::unique_ptr<MainFrame> frame_;
    OV::VUX::Form* form_ = nullptr;
    std::string window_;
};

// A right click adds a point; dragging it shows the label and moves the
// engine's point, no nearer than a pixel to the first; the last point goes
// only up and down; a right click on the first removes nothing.
TEST_F(GraphFormWindowTest, TheCurveDrawnWithTheMouseIsTheTargetsCurve)
{
    auto& editor = control<CurveEditor>(kCurveEditor);
    const OV::GP::Rect r = editor.getRect();
    clickAt(r.left + 100, r.top + 70, 3);
    ASSERT_TRUE(waitFor([&] { return Curve().pointCount == 3; }));
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.5f);
    EXPECT_FLOAT_EQ(Curve().points[1].y, 0.3f);

    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(editor.PointPixel(1, x, y));
    moveTo(x, y);
    press();
    ASSERT_TRUE(waitFor([&] { return editor.GetDragMode() == CurveEditor::kDraggingPoint; }));
    moveTo(r.left + 60, r.top + 20);
    ASSERT_TRUE(waitFor([&] { return std::fabs(Curve().points[1].y - 0.8f) < 1e-5f; }));
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.3f);
    EXPECT_EQ(editor.LabelText(), "#2: x:30.0% y:80.0%");
    expectShows("curve-editor-dragging");
    // Left of the editor, still in the window (leaving it ends the drag).
    moveTo(r.left - 8, r.top + 20);
    ASSERT_TRUE(waitFor([&] { return Curve().points[1].x < 0.1f; }));
    EXPECT_FLOAT_EQ(Curve().points[1].x, 0.005f) << "a pixel from the first point";
    moveTo(r.left + 60, r.top + 20);
    ASSERT_TRUE(waitFor([&] { return Curve().points[1].x > 0.1f; }));
    Entry().unstoredByte = 0;
    release();
    ASSERT_TRUE(waitFor([&] { return editor.GetDragMode() == CurveEditor::kIdle; }));
    EXPECT_EQ(Entry().unstoredByte, 1) << "the release tells the engine the curve changed";
    expectShows("curve-editor-dragged");

    ASSERT_TRUE(editor.PointPixel(2, x, y));
    moveTo(x, y);
    press();
    moveTo(r.left + 20, r.top + 50);
    ASSERT_TRUE(waitFor([&] { return std::fabs(Curve().points[2].y - 0.5f) < 1e-5f; }));
    release();
    EXPECT_EQ(Curve().points[2].x, 1.0f) << "the last point moves only up and down";
    ASSERT_TRUE(editor.PointPixel(0, x, y));
    clickAt(x, y, 3);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(Curve().pointCount, 3) << "the first point stays";
}

// The fourth handle dragged right and up: it stops at its neighbour, the
// last handle goes to the end, and the owner hears once, on the release.
TEST_F(GraphFormWindowTest, AnEnvelopeHandleDraggedInTheWindowIsHeardOnceItIsLetGo)
{
    auto& envelope = control<IREnvelope>(kEnvelope);
    const OV::GP::Rect box = envelope.HandleBox(3);
    moveTo(box.left + 3, box.top + 3);
    press();
    ASSERT_TRUE(waitFor([&] { return envelope.GetSelected() == 3; }));
    moveTo(box.left + 200, envelope.getRect().top + 10);
    ASSERT_TRUE(waitFor([&] { return envelope.positions[3] == envelope.positions[4]; }));
    EXPECT_EQ(envelope.positions[7], 1.0f);
    EXPECT_EQ(heard.envelopeChanges, 0);
    release();
    ASSERT_TRUE(waitFor([&] { return heard.envelopeChanges == 1; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(heard.envelopeChanges, 1);
    expectShows("impulse-envelope-dragged");
}

} // namespace graph_form_window_test

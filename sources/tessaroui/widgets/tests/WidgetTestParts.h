#pragma once
// A real engine with one instrument of two groups in rack slot 0, a panel on
// a form manager that edits it through its host, and knobs and faders whose
// sub-forms hold real selectors, labels and text edits.

#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ValueEditSubForm.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace widget_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr int32_t kVolume = 411;

// Edits instrument 0 at the instrument level (group -1) or one group; a
// knob's value change writes the knob's parameter, as an editor panel does.
class TestPanel : public Module {
public:
    int32_t GetProgramIndex() const override { return 0; }
    int32_t GetGroupIndex() const override { return group; }
    int32_t GetSlotIndex() const override { return 0; }

    bool onControlEvent(int32_t id, int32_t code, void* data) override
    {
        if (code != VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        // Faders send records of their own.
        if (dynamic_cast<ComboKnob*>(findControl(id)) == nullptr) return true;
        const auto* info = static_cast<const KnobEventInfo*>(data);
        if (info->sender == nullptr) return false;
        heard.push_back(*info);
        if (info->kind == KnobEventInfo::kValueChanged && GetEngine() != nullptr) {
            const BParameterCell value = BParameterCell::Float(info->sender->GetValue());
            GetEngine()->SetEngineParameter(0, info->sender->parameterId, kValueNormalized, &value, 0, group, -1,
                                            true, false, false, false);
        }
        return true;
    }

    int32_t group = -1;
    std::vector<KnobEventInfo> heard;
};

// The knob's form as its resource lays it out: a 101-pixel slider (one
// pixel per hundredth, taking the pointer's position), the value text, the
// name label, the disabled mark, the mirror and the value-entry mark.
class AssembledKnob : public ComboKnob {
public:
    explicit AssembledKnob(bool withUnitButton = false) : withUnitButton_(withUnitButton) {}

    VUX::Form* createForm() override
    {
        auto* form = new ComboKnobSubForm();
        form->setSize({101, 40});
        auto* knob = new VUX::SelectorControl();
        knob->setId(ComboKnobSubForm::kKnobId);
        knob->setDragMode(VUX::SelectorControl::kDirectDrag);
        knob->setVertical(false);
        knob->setGrabInset(0);
        knob->setSteps(100);
        knob->setRect({0, 0, 101, 20});
        form->addControl(knob);
        auto* value = new VUX::TextEditControl();
        value->setId(ComboKnobSubForm::kValueTextId);
        value->setRect({0, 20, 50, 30});
        form->addControl(value);
        auto* label = new VUX::LabelControl();
        label->setId(ComboKnobSubForm::kNameLabelId);
        label->setRect({50, 20, 101, 30});
        form->addControl(label);
        for (int32_t id : {ComboKnobSubForm::kDisabledMarkId, ComboKnobSubForm::kMirrorId,
                           ComboKnobSubForm::kValueEntryId}) {
            VUX::Control* control = id == ComboKnobSubForm::kMirrorId ? new VUX::SelectorControl()
                                                                      : static_cast<VUX::Control*>(new VUX::LabelControl());
            control->setId(id);
            control->setRect({0, 30, 10, 40});
            if (auto* mirror = dynamic_cast<VUX::SelectorControl*>(control)) mirror->setSteps(100);
            form->addControl(control);
        }
        if (withUnitButton_) {
            auto* button = new ButtonMenuControl2();
            button->setId(ComboKnobSubForm::kUnitButtonId);
            button->setRect({80, 30, 101, 40});
            form->addControl(button);
        }
        return form;
    }

private:
    bool withUnitButton_;
};

// A fader's form: a 101-pixel fader without a handle picture and a bar
// from x 10 to 110.
template <typename SubForm> class AssembledFader : public ComboFader {
public:
    VUX::Form* createForm() override
    {
        auto* form = new SubForm();
        form->setSize({120, 30});
        auto* fader = new VUX::SelectorControl();
        fader->setId(ComboFaderSubFormBase::kFaderId);
        fader->setDragMode(VUX::SelectorControl::kDirectDrag);
        fader->setVertical(false);
        fader->setGrabInset(0);
        fader->setSteps(100);
        fader->setRect({0, 0, 101, 10});
        form->addControl(fader);
        auto* bar = new VUX::LabelControl();
        bar->setId(ComboFaderSubFormBase::kBarId);
        bar->setRect({10, 12, 110, 30});
        form->addControl(bar);
        subForm = form;
        form->owner = this;
        return form;
    }
};

// The widget types, registered once per test program.
inline void registerValueEditTypesOnce()
{
    static const bool registered = [] {
        RegisterWidgetTypes();
        return true;
    }();
    (void)registered;
}

// The sub-form as its resource lays it out: caption 1 at the left, value
// edit 4 from x 30 to 80, and for the extended edit 10 x 8 arrows.
template <typename Edit> class AssembledValueEdit : public Edit {
public:
    explicit AssembledValueEdit(const char* formType) { this->setFormTypeName(formType); }

    VUX::Form* createForm() override
    {
        VUX::Form* form = Edit::createForm();
        auto* caption = new VUX::LabelControl();
        caption->setId(ValueEditSubFormBase::kCaptionId);
        caption->setRect({0, 0, 30, 20});
        form->addControl(caption);
        auto* edit = new VUX::ValueEditControl();
        edit->setId(ValueEditSubFormBase::kValueEditId);
        edit->setRect({30, 0, 80, 20});
        edit->setTextEntry(true);
        form->addControl(edit);
        if constexpr (std::is_same_v<Edit, ValueEditEx>) {
            for (int32_t id : {ValueEditSubForm::kUpArrowId, ValueEditSubForm::kDownArrowId}) {
                auto* arrow = new VUX::LabelControl();
                arrow->setId(id);
                arrow->setRect({85, 0, 95, 8});
                form->addControl(arrow);
            }
        }
        return form;
    }
};

class WidgetTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine_, program_));
        ASSERT_EQ(program_->AddGroup(), 1);
        host_.SetEngine(engine_.get());
        panel_.setResourceManager(&resources_);
        panel_.setSize({300, 200});
        // Panels take their host while the manager creates modules.
        host_.BeginModuleCreation();
        panel_.initialize();
        host_.EndModuleCreation();
        manager_.appendForm(&panel_, true);
    }
    void TearDown() override
    {
        manager_.removeAllForms();
        panel_.deleteAllControls();
        engine_.reset();
        EngineTest::TearDown();
    }

    // At (20, 10) on the panel, owned by it and listened to by it.
    template <typename Widget> Widget* place(Widget* widget, int32_t width = 101, int32_t height = 40)
    {
        widget->setRect({20, 10, 20 + width, 10 + height});
        widget->setId(nextId_++);
        widget->owner = &panel_;
        widget->addListener(&panel_);
        panel_.addControl(widget);
        return widget;
    }

    bool mouse(int32_t x, int32_t y, int32_t button, int32_t click, uint32_t modifiers = 0)
    {
        UIA::MouseButtonRecord record{x, y, modifiers, button, click};
        return manager_.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void moveTo(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        UIA::MouseMoveRecord record{x, y, modifiers};
        manager_.handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    void tick() { manager_.handleEvent(VUX::ToolkitEvent::kTick, nullptr); }

    // A controller change through the engine's MIDI input, one block later.
    void receiveController(int32_t controller)
    {
        engine_->QueueMidiEvent(0xB0, controller, 100, 0, 0);
        engine_->FlushControllerChanges();
        engine_->ProcessIncomingMidi(512);
        engine_->RunEventStage(512);
    }

    float ReadNormalised(int32_t id, int32_t group = -1)
    {
        BParameterCell cell;
        engine_->GetEngineParameter(&cell, 0, id, kValueNormalized, 0, group, -1);
        return cell.GetFloat();
    }

    int32_t nextId_ = 1;
    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    VUX::ResourceManager resources_;
    ModuleHost host_;
    TestPanel panel_;
    TessaroFormManager manager_;
};

} // namespace widget_test

#pragma once
// Asks for the path of a file to open: a small form of the program's
// resources with a text edit for the path, OK and Cancel. It stands in for
// the file dialog until the program has one. Enter in the edit is OK, Escape
// and the close box are Cancel. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <optional>
#include <string>

namespace OV::VUX {
class ResourceManager;
class TextEditControl;
} // namespace OV::VUX

class OpenFileQuestion : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 108;
    static constexpr int32_t kPathEditId = 2;
    static constexpr int32_t kOkId = 4;
    static constexpr int32_t kCancelId = 5;
    static constexpr const char* kTitle = "Open";

    // Over the parent's window; the form from the resources.
    OpenFileQuestion(OV::VUX::ManagerContainer* parent, OV::VUX::ResourceManager* resources);
    ~OpenFileQuestion() override;

    // Runs it modally: the path given, nothing when cancelled, left empty or
    // when the form cannot be had.
    std::optional<std::string> Ask();

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    OV::VUX::TextEditControl* pathEdit() const { return pathEdit_; }

private:
    // Enter answers OK and Escape Cancel when the form has the key.
    class QuestionForm : public OV::VUX::Form {
    public:
        explicit QuestionForm(OpenFileQuestion& question) : question_(question) {}
        bool onEvent(int32_t event, void* record, intptr_t extra) override;

    private:
        OpenFileQuestion& question_;
    };

    void finish(bool accepted);

    QuestionForm form_{*this};
    OV::VUX::TextEditControl* pathEdit_ = nullptr;
    bool accepted_ = false;
    bool ended_ = false;
};

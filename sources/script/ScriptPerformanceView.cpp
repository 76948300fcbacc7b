// load_performance_view, run while the script compiles: the view's controls
// are declared as the init callback's own.
#include "script/BScriptParser.h"

#include "script/PerformanceView.h"

#include <string>

void BScriptParser::LoadPerformanceView(const char* name)
{
    if (checkOnly_ || host_ == nullptr || IsMultiScript() || name == nullptr)
        return;
    const ov::scrivo::tessaro_designer::DesignerTypes* types = host_->GetScriptDesignerTypes();
    std::string text;
    if (types == nullptr || !host_->ReadScriptPerformanceView(ownerSlot_, name, text)) {
        ReportCompileError("load_performance_view(): Couldn't read performance view file.");
        return;
    }
    // The parameters only init may set are the view's to set.
    const int32_t runKind = runKind_;
    if (currentCallbackType_ == kInitCallback)
        runKind_ = kInitCallback;
    const bool read = ov::scrivo::tessaro_designer::loadPerformanceView(*types, *this, std::move(text));
    runKind_ = runKind;
    if (read)
        SetMakePerfview();
    else
        ReportCompileError("load_performance_view(): Performance view file format is incorrect.");
}

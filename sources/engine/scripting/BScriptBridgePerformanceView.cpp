// The engine's side of load_performance_view: the schema and the document.
#include "engine/scripting/BScriptBridge.h"
#include "engine/core/BScrivoSchemas.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"
#include "formats/files/ResourceContainer.h"

// Hands out the designer types from the owner engine's schemas and reads a named performance view
// from a program's resource folders into a string.
const ov::scrivo::tessaro_designer::DesignerTypes* BScriptBridge::GetScriptDesignerTypes() const
{
    const BEngine* engine = host_.GetOwnerEngine();
    return engine != nullptr ? engine->Schemas().DesignerTypes() : nullptr;
}

bool BScriptBridge::ReadScriptPerformanceView(int32_t program, const char* name, std::string& text)
{
    const BProgram* owner = program >= 0 ? Program(program) : nullptr;
    if (owner == nullptr || name == nullptr)
        return false;
    const BPath file = resources::FindResourceFile(owner->resourceFolders, name, resources::kPerformanceView);
    if (file.IsEmpty())
        return false;
    text = resources::ReadFileToString(file);
    // An empty file counts as a failure, so true means there is text; the earlier failures leave
    // text as it was.
    return !text.empty();
}

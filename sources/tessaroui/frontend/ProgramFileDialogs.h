#pragma once
// The program's own file dialog behind the questions that ask for a file or
// a folder from outside a panel: the form manager's locate requests and the
// missing-samples dialog's browse buttons. UI thread.

class TessaroFormManager;

namespace OV::VUX {
class ResourceManager;
}

void InstallProgramFileDialogs(TessaroFormManager& manager, OV::VUX::ResourceManager* resources);
// Before the manager goes: the missing-samples dialog asks nobody then.
void RemoveProgramFileDialogs(TessaroFormManager& manager);

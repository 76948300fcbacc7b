#include "app/BAppModule.h"

#include "engine/memory/SampleMemory.h"
#include "engine/modulation/ModuleTypeNames.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/BOVSRepository.h"
#include "gp/FileType.h"
#include "gp/RegistryBackEnd.h"
#include "tslibs/ovsound/init_sound.h"
#include "uia/InvokeInGuiThread.h"

BAppModule::~BAppModule() { Exit(); }

void BAppModule::Init(bool userSettings)
{
    if (initialised_)
        return;
    OV::GP::initFileTypeTable();
    RegisterSoundDocumentType();
    BOVSRepository::InstallItemFactory();
    InstallHostStateIO();
    InitSampleMemory();
    BuildParameterNameRegistry();
    BuildModTargetNameRegistry();
    userSettings_ = userSettings;
    if (userSettings)
        LoadApplicationSettings(false);
    OV::UIA::InvokeInGuiThread::create();
    InstallSamplePoolLoader();
    // Each run begins without the undo buffers and half-written files of the
    // last one. Tools leave them: the program may be running beside them.
    if (userSettings) {
        PrepareUndoBufferFolder();
        BStagedFile::RemoveStale();
    }
    initialised_ = true;
}

void BAppModule::Exit()
{
    if (!initialised_)
        return;
    initialised_ = false;
    OV::UIA::InvokeInGuiThread::destroy();
    if (userSettings_) {
        BUndoBufferStore::Instance().Clear();
        // A merged step leaves its state file behind.
        GetUndoTempPatchPath().DeleteFile();
        SaveApplicationSettings();
        OV::GP::shutdownRegistry();
    }
    DestroyModTargetNameRegistry();
    DestroyParameterNameRegistry();
    ReleaseSampleMemory();
    OV::SOUND::shutdown();
    ReleaseSoundDocumentType();
    OV::GP::clearFileTypeTable();
}

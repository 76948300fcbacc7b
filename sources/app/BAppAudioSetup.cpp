// The audio setup with its sample-rate check, and the question whether
// edited samples are stored.

#include "app/BApp.h"

#include "abframework/InterfaceHAF.h"
#include "ab/IInstrument.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BProgramInstrument.h"
#include "gp/MessageBox.h"

#include <atomic>
#include <string>

namespace {

// Stands in when the application has no interface, so the rack is then set to 44100.
constexpr uint32_t kAudioSetupRateWithoutInterface = 44100;

std::atomic<bool> gStoreEditedSamplesAsked{false};
std::atomic<bool> gStoreEditedSamples{false};

} // namespace

void BApp::ShowAudioSetup(BApp* application)
{
    if (application == nullptr) {
        SyncSampleRate(nullptr);
        return;
    }
    // While this is set, AnswerCloseQuery refuses to close and notes the quit in
    // quitAfterAudioSetup_ instead.
    application->audioSetupActive_ = true;
    // Without a display or an interface the dialog is skipped and the setup counts as not
    // accepted.
    application->audioSetupAccepted_ = application->onDisplay_ && application->interface_ &&
                                       application->RunSettingsDialog();
    // Runs whether or not the dialog was accepted.
    SyncSampleRate(application);
    // Must be cleared before the quit below, since a close query arriving while it is set is put
    // off again.
    application->audioSetupActive_ = false;
    if (application->quitAfterAudioSetup_) {
        application->quitAfterAudioSetup_ = false;
        application->quit();
    }
}

void BApp::SyncSampleRate(BApp* application)
{
    if (application == nullptr || application->rack_ == nullptr)
        return;
    const uint32_t rate =
        application->interface_ ? application->interface_->getSampleRate() : kAudioSetupRateWithoutInterface;
    // A stopped device tells no rate: the rack keeps the one it has.
    if (rate == 0)
        return;
    // With the device at 48000 and the rack at 44100 the user is warned first, then the rack goes
    // to 48000; equal rates pass without a box.
    if (rate != uint32_t(application->rack_->Engine().GetSampleRate())) {
        const std::string notice = std::string(kProductName) + kSampleRateNotice;
        OV::GP::showMessageBox(notice.c_str(), notice.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                               OV::GP::kIconWarning, kProductName);
    }
    application->rack_->HostSide().setSampleRate(rate);
}

void BApp::AskStoreEditedSamples()
{
    // The exchange lets one caller ask per process; a later one returns at once, even while the
    // box is still open.
    if (gStoreEditedSamplesAsked.exchange(true))
        return;
    const int32_t answer = OV::GP::showMessageBox(kStoreEditedSamplesQuestion, std::char_traits<char>::length(
                                                      kStoreEditedSamplesQuestion),
                                                  OV::GP::kButtonsYesNo, OV::GP::kButtonNo, OV::GP::kIconQuestion,
                                                  kProductName);
    // Any answer but Yes counts as No.
    gStoreEditedSamples = answer == OV::GP::kButtonYes;
}

// False until the question has been answered with Yes.
bool BApp::StoresEditedSamples() { return gStoreEditedSamples.load(); }

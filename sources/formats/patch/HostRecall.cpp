/*
 * Restores a multi from data that a host kept with its project, read either from a stream or from
 * memory. Each entry point holds a RecallScope, runs its reader through RunRead, which turns
 * thrown errors into a status and a text, and then reports a failure and finishes the load. Status
 * 0 means success, 1 the user's cancel, and 11 is the general failure that stands until a reader
 * says otherwise.
 */
#include "formats/patch/HostRecall.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineGuards.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BSamplePool.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchLoadJobs.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/BSerError.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"
#include "uia/InvokeInGuiThread.h"

#include <string>

namespace host_recall {

// Everything a recall holds while it runs, given back however it ends.
class RecallScope {
public:
    RecallScope() { BSamplePool::Get().SuspendUpdates(true); }
    ~RecallScope() { BSamplePool::Get().SuspendUpdates(false); }
    // A copy would run the destructor a second time and resume the pool's updates while the recall
    // still needs them held.
    RecallScope(const RecallScope&) = delete;
    RecallScope& operator=(const RecallScope&) = delete;

private:
    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so the busy state spans the whole time in which the pool is suspended.
    GlobalBusyScope busy_;
};

// Shown after the recall has returned to the host: on the UI thread when
// there is one, else here.
void ShowRecallMessage(const std::string& text)
{
    using OV::UIA::InvokeInGuiThread;
    // The text is captured by value, since the call may run after this function and its caller's
    // string are gone.
    auto show = [text] {
        BMessage::ShowMessageBox("", text, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
    };
    if (InvokeInGuiThread::instance() != nullptr)
        InvokeInGuiThread::Invoke(show, false);
    else
        show();
}

// The reader's own text comes first, as it says more than the status. Only without one is a fixed
// message chosen: statuses 4 and 8 give the newer-version text and the others the general one.
std::string RecallMessage(int32_t status, const std::string& errorText)
{
    if (!errorText.empty())
        return errorText;
    if (status == 4 || status == 8)
        return kRecallNewerVersionMessage;
    return kRecallFailedMessage;
}

// Runs the read under the progress window when one can be shown; the status,
// with an escaping error as its code and text.
template <typename Read>
int32_t RunRead(BEngine& engine, bool quiet, const char* title, std::string& errorText, Read read)
{
    // Failure until the read reports otherwise, so work that never gets to run cannot pass for a
    // success.
    int32_t status = 11;
    try {
        if (BEngineDialogs* dialogs = BEngineDialogs::ShowingProgress(FaceOf(engine).GetEngineDialogs(), quiet))
            dialogs->RunWithProgress([&] { status = read(); }, title);
        else
            status = read();
    } catch (const SER::BSerError& error) {
        status = error.GetCode();
        errorText = error.what();
    } catch (const std::exception&) {
        status = 11;
    }
    return status;
}

// The same for a job thunk and its record: the window's frontend reaches the
// job, which leaves its status in the record.
template <typename Job>
int32_t RunRead(BEngine& engine, bool quiet, const char* title, std::string& errorText,
                BEngineDialogs::ProgressWork work, Job& job)
{
    // Set before the work starts, for a job that ends without storing a result. The catch blocks
    // overwrite whatever it had stored by then.
    job.result = 11;
    try {
        if (BEngineDialogs* dialogs = BEngineDialogs::ShowingProgress(FaceOf(engine).GetEngineDialogs(), quiet))
            dialogs->RunWithProgress(work, &job, title);
        else
            work(nullptr, &job);
    } catch (const SER::BSerError& error) {
        job.result = error.GetCode();
        errorText = error.what();
    } catch (const std::exception&) {
        job.result = 11;
    }
    return job.result;
}

BPath DefaultSampleBase()
{
    BPath base;
    const auto& text = BAppSettings::Get().defaultSampleBasePath;
    if (!base.SetFromPersistentText(text.c_str()))
        return BPath();
    return base;
}

} // namespace host_recall

bool RecallHostProject(BEngine& engine, OV::GP::Stream& stream, bool quiet)
{
    using namespace host_recall;
    // Declared first, so that it is released last: the messages and FinishLoad below still run
    // inside it.
    RecallScope scope;
    int32_t status = 11;
    std::string errorText;
    BOVSRepository repository;
    // When the stream cannot be read or has no patch item, the status stays 11 and the code goes
    // straight to the failure steps.
    if (repository.Read(stream) && repository.GetPatchItem() != nullptr) {
        const BPath base = DefaultSampleBase();
        status = RunRead(engine, quiet, "Progress", errorText,
                         [&] { return ReadHostProjectMulti(&engine, repository, base, &errorText); });
        // A reader can return this code without throwing, so the matching error's text is fetched
        // here.
        if (status == SER::kPatchNeedsNewerApp && errorText.empty())
            errorText = SER::BFutureVersion().what();
    }
    if (status == 0)
        return true;
    // Only the user's cancel goes without a word.
    if (status != 1)
        ShowRecallMessage(RecallMessage(status, errorText));
    // A failed or cancelled recall leaves an empty multi, not a partly loaded one.
    FaceOf(engine).EraseMulti();
    FaceOf(engine).FinishLoad(-1, false, -1, true);
    return false;
}

bool LoadHostMultiFromMemory(BEngine& engine, const void* data, size_t length)
{
    using namespace host_recall;
    RecallScope scope;
    // The order matters: null and short data are refused before the bytes are looked at, and the
    // upper limit comes before the cast to 32 bits, which would cut a longer length short.
    if (data == nullptr || length < 4 || length > UINT32_MAX || IsBinaryPatchV1Data(data, uint32_t(length))) {
        // Nothing is read: the oldest form is no longer loaded.
        ShowRecallMessage(kRecallFailedMessage);
        FaceOf(engine).FinishLoad(-1, false, -1, true);
        return false;
    }
    std::string errorText;
    int32_t status = 0;
    // Header version 3 is read as a host project. Every other version goes to the parser below,
    // through a job record that points at the caller's data, which must stay valid until RunRead
    // returns.
    if (GetPatchHeaderVersionOfBuffer(data, uint32_t(length)) == 3) {
        status = RunRead(engine, false, "Progress", errorText,
                         [&] { return ReadHostProjectMultiBytes(&engine, data, length, &errorText); });
        if (status == SER::kPatchNeedsNewerApp && errorText.empty())
            errorText = SER::BFutureVersion().what();
    } else {
        BTs2PatchParser parser(&engine);
        MemoryPatchLoadJob job;
        job.parser = &parser;
        job.data = data;
        job.length = uint32_t(length);
        status = RunRead(engine, false, "Tessaro", errorText, RunMemoryPatchLoadJob, job);
        if (status != 0)
            ShowRecallMessage(RecallMessage(status, errorText));
        // Called after success as well on this path, while the version 3 path calls it here only
        // after a failure.
        FaceOf(engine).FinishLoad(-1, false, -1, true);
        return status == 0;
    }
    if (status != 0 && status != 1)
        ShowRecallMessage(RecallMessage(status, errorText));
    if (status != 0)
        FaceOf(engine).FinishLoad(-1, false, -1, true);
    return status == 0;
}

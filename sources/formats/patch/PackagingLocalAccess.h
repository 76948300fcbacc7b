#pragma once
// What the authoring tool's packaging service drives: a library packing on
// a job of its own, over its own workspace engine, so the user's rack never
// loads the library's instruments. The folders the tool names are checked
// before anything runs: no "..", and the destination outside the source.

#include "formats/patch/LibraryPackJob.h"
#include "scrivointegration/PackagingService.h"

#include <memory>

class PackagingLocalAccess final : public ov::scrivo::packaging::TessaroRemoteInterface {
public:
    // Answers "Packaging started" once the packing runs; the outcome comes
    // through getPackagingState. Throws std::invalid_argument for folders it
    // refuses and std::runtime_error while a packing is under way.
    ov::scrivo::packaging::PackagingState createPackage(const ov::scrivo::packaging::PackageRequest& request) override;
    ov::scrivo::packaging::PackagingState getPackagingState() override;

private:
    packaging::LibraryPackJob job_;
};

// How the program's developer services make one.
std::unique_ptr<ov::scrivo::packaging::TessaroRemoteInterface> MakePackagingLocalAccess();

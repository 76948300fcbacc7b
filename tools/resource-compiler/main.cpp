// tessaro-resc SOURCE... OUTPUT-FOLDER: compiles resource sources into one file
// per resource, named TYPE-ID.res. A source error is reported with its file and
// line, writes nothing and fails the build step. All sources compile in one
// process: the checked build's start-up would otherwise cost more than the
// compiling.
#include "FrontEndControlNames.h"
#include "ResourceSource.h"

#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "vux/core/src/ControlFactory.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tessaro-resc SOURCE... OUTPUT-FOLDER\n");
        return 2;
    }
    std::vector<std::string> texts;
    for (int i = 1; i < argc - 1; ++i) {
        std::ifstream input(argv[i], std::ios::binary);
        if (!input) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        std::stringstream text;
        text << input.rdbuf();
        texts.push_back(text.str());
    }
    if (!OV::VUX::initToolkit()) {
        std::fprintf(stderr, "tessaro-resc: the toolkit did not start\n");
        return 1;
    }
    RegisterFrontEndFormTypes();
    OV::RESC::registerFrontEndControlNames();
    std::vector<OV::RESC::CompiledResource> resources;
    std::string error;
    for (size_t i = 0; i < texts.size() && error.empty(); ++i) {
        OV::RESC::CompileResult result = OV::RESC::compileResourceSource(texts[i], argv[i + 1]);
        error = result.error;
        for (OV::RESC::CompiledResource& resource : result.resources)
            resources.push_back(std::move(resource));
    }
    OV::VUX::exitToolkit();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string folder = argv[argc - 1];
    for (const OV::RESC::CompiledResource& resource : resources) {
        const std::string path = folder + "/" + resource.type + "-" + std::to_string(resource.id) + ".res";
        std::ofstream output(path, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(resource.bytes.data()), std::streamsize(resource.bytes.size()));
        if (!output) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

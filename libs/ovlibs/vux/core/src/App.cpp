#include "vux/core/src/App.h"

#include "vux/resource/ResourceManager.h"

namespace OV::VUX {

App::App() : resources_(std::make_unique<ResourceManager>()) {}

App::~App() = default;

} // namespace OV::VUX

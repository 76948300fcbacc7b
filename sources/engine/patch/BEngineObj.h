#pragma once
// The link from every object of the patch tree to the engine that owns it.

#include <cstdint>

class BEngine;
class BModelServices;

class BEngineObj {
public:
    BEngineObj() = default;
    BEngineObj(const BEngineObj&) = delete;
    BEngineObj& operator=(const BEngineObj&) = delete;

    // Objects that live in a pool are destroyed in place and handed back to
    // their pool by the owner; plain delete is only for heap objects.
    virtual ~BEngineObj() = default;

    // Programs override this to pass the services on to their members.
    virtual void SetEngine(BModelServices* services);

    BEngine* GetEngine() const { return engine_; }
    BModelServices* GetServices() const { return services_; }
    // The processing threads of the engine, which keeps the count it started
    // with; the settings' count for an object without an engine.
    int32_t GetProcessingThreadCount() const;

protected:
    BModelServices* services_ = nullptr;
    // The services' engine, kept so the layers above reach it without a call.
    BEngine* engine_ = nullptr;
};

#pragma once
// The link from every object of the patch tree to the engine that owns it.

#include <cstdint>

class BEngine;

class BEngineObj {
public:
    BEngineObj() = default;
    BEngineObj(const BEngineObj&) = delete;
    BEngineObj& operator=(const BEngineObj&) = delete;

    // Objects that live in a pool are destroyed in place and handed back to
    // their pool by the owner; plain delete is only for heap objects.
    virtual ~BEngineObj() = default;

    // Programs override this to pass the engine on to their members.
    virtual void SetEngine(BEngine* engine) { engine_ = engine; }

    BEngine* GetEngine() const { return engine_; }
    // The processing threads of the engine, which keeps the count it started
    // with; the settings' count for an object without an engine.
    int32_t GetProcessingThreadCount() const;

protected:
    BEngine* engine_ = nullptr;
};

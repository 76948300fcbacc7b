/*
 * Holds the process's single hook table, created empty on first use.
 */
#include "engine/patch/BStreamingHooks.h"

BStreamingHooks& GetStreamingHooks()
{
    static BStreamingHooks hooks;
    return hooks;
}

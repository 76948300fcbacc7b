#pragma once
// The Jack client library, found at run time: the program starts and plays
// elsewhere on a machine without it.

#include "platform/JackApi.h"

namespace OV::HAF {

using JackApi = platform::jack::Api;

// The module handle; null when the library is not installed.
void* loadJackLibrary();
// Every function bound into `api`; false, with the table cleared, when one is
// missing (the caller then unloads the library).
bool bindJackApi(void* module, JackApi& api);

// Whether a Jack server may accept a client now, judged by where each Jack
// implementation's server is reached (its socket or folder) without loading
// the library: a client open that finds no server still makes about a
// megabyte of the library's database code resident. Errs on yes.
bool jackServerMayRun();

// Whether a jackd2 server of the name looked for takes connections on its
// request socket now. Such a server may still refuse a client (it holds as
// many as it can, or the client was slow to answer the news of the others)
// and is worth asking again; a socket a killed server left is not.
bool jackServerAnswers();

} // namespace OV::HAF

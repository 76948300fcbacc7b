/*
 * Checks the URL, then runs http over a stream of its own and hands https to a TLS module loaded
 * on demand. A bad URL or an unavailable module comes back as a response with only the error text
 * set, before any connection is tried.
 */
#include "platform/HttpRequest.h"

#include "platform/DynamicLibrary.h"
#include "platform/HttpExchange.h"

#include <mutex>

namespace platform {

namespace {

using namespace http_exchange;

struct LoadedTls {
    const TlsModule* module = nullptr;
    std::string error;
};

// Loaded with the first https request and kept: the TLS libraries it links
// would otherwise sit in every process from its start.
const LoadedTls& loadedTls()
{
    static LoadedTls loaded;
    static std::once_flag once;
    // Concurrent first callers wait here for a single attempt. Its outcome, failure included,
    // holds for the rest of the process, so a module installed later is not picked up.
    std::call_once(once, [] {
        const auto tryLoad = [](const std::string& fileName) {
            void* library = loadDynamicLibrary(fileName);
            if (library == nullptr) {
                loaded.error = "https is not available: " + dynamicLibraryError();
                return;
            }
            using Entry = const TlsModule* (*)();
            const auto entry = reinterpret_cast<Entry>(findLibrarySymbol(library, kTlsModuleEntry));
            loaded.module = entry != nullptr ? entry() : nullptr;
            if (loaded.module == nullptr) {
                loaded.error = "https is not available: " + fileName + " is not the TLS module";
                freeDynamicLibrary(library);
            }
        };
        const std::string built = moduleInBuildTree(TESSARO_TLS_MODULE_DIR, kTlsModuleFile);
        if (!built.empty())
            tryLoad(built);
        // If the build-tree attempt failed and this one succeeds, the earlier text stays in error;
        // module, not error, tells whether TLS is available.
        if (loaded.module == nullptr)
            tryLoad(kTlsModuleFile);
    });
    return loaded;
}

} // namespace

bool isHttpUrl(const std::string& url)
{
    return splitUrl(url).has_value();
}

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& contentType, int timeoutMs, const std::atomic<bool>* cancel)
{
    const std::optional<UrlParts> parts = splitUrl(url);
    if (!parts) {
        HttpResponse refused;
        refused.error = "invalid URL";
        return refused;
    }
    // Holds pointers to parts and to the arguments, which live until this function returns.
    const Call call{&method, &*parts, &body, &contentType, timeoutMs, cancel};
    if (parts->scheme == "https") {
        const LoadedTls& tls = loadedTls();
        if (tls.module == nullptr) {
            HttpResponse refused;
            refused.error = tls.error;
            return refused;
        }
        return tls.module->request(call);
    }
    asio::io_context context;
    beast::tcp_stream stream(context);
    // Plain http has nothing to negotiate, so the handshake step reports success at once and the
    // request is sent.
    return exchange(context, stream, call, [](auto next) { next(beast::error_code()); });
}

} // namespace platform

/*
 * Forwards the public monitor's calls to one implementation object, made in the constructor and
 * owned for the monitor's whole life. Decided here are only which selectors are accepted and that
 * a path must exist when it is added; locking and the worker thread are left to the
 * implementation.
 */
#include "gp/FilesystemMonitor.h"

#include "gp/FilesystemMonitorImpl.h"

#include <stdexcept>
#include <system_error>

namespace OV::GP {

namespace {

std::unique_ptr<FilesystemMonitorImpl> createImplementation(int32_t implementation,
                                                            FilesystemMonitor::Callback callback,
                                                            FilesystemMonitorOptions options)
{
    if (implementation != FilesystemMonitor::kDefaultImplementation &&
        implementation != FilesystemMonitor::kPlatformImplementation)
        throw std::invalid_argument("The selected implementation is not available on this platform.");
    return std::make_unique<FilesystemMonitorImplLinux>(std::move(callback), std::move(options));
}

} // namespace

FilesystemMonitor::FilesystemMonitor(Callback callback, FilesystemMonitorOptions options, int32_t implementation)
    : impl_(createImplementation(implementation, std::move(callback), std::move(options)))
{
}

FilesystemMonitor::~FilesystemMonitor()
{
    // The worker runs on the implementation object, so it has to end before that is destroyed.
    impl_->stop();
}

bool FilesystemMonitor::addPath(const std::filesystem::path& path)
{
    std::error_code error;
    // The overload with an error code does not throw for a failed query; a path whose status
    // cannot be read is refused like a missing one.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return false;
    return impl_->addPath(path);
}

bool FilesystemMonitor::removePath(const std::filesystem::path& path)
{
    // Existence is not checked, so a path deleted meanwhile can still be removed.
    return impl_->removePath(path);
}

bool FilesystemMonitor::start()
{
    return impl_->start();
}

bool FilesystemMonitor::stop()
{
    return impl_->stop();
}

bool FilesystemMonitor::isRunning() const
{
    return impl_->isRunning();
}

int32_t FilesystemMonitor::getWatchedFolderCount() const
{
    return impl_->getWatchedFolderCount();
}

const FilesystemMonitorOptions& FilesystemMonitor::getOptions() const
{
    return impl_->getOptions();
}

} // namespace OV::GP

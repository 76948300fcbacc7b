#pragma once
// The link logs through the default logger with the source location on every record.

#include <spdlog/spdlog.h>

#define SCRIVO_LINK_LOG(level, ...)                                                             \
    spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, \
                                      level, __VA_ARGS__)

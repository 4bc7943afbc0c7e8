#include "support/flush_count.h"

std::unique_ptr<FlushCount> countFlushes(const std::filesystem::path&) { return nullptr; }

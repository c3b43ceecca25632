#pragma once
// Large blocks of zero-filled memory straight from the system, backed by
// huge pages where the system offers them (fewer page faults when a big
// project is loaded).

#include <cstddef>

namespace kv::platform {

void* AllocateLarge(std::size_t bytes); // null on failure
void FreeLarge(void* p, std::size_t bytes);

} // namespace kv::platform

#pragma once

#include <cstddef>

// The converters' working buffers (the parser's token list, the OMML writer's output) belong
// to a thread and are reused by its next call, so that a long formula is written into pages
// already in place instead of blocks fresh from the system on every call. What a thread keeps
// is bounded, and let go once it is far larger than what its calls use.
namespace KeptBuffer {

// Larger blocks the allocator maps afresh on every call anyway.
constexpr std::size_t maxBytes = std::size_t(32) << 20;
// Up to this a buffer is kept whatever its calls use.
constexpr std::size_t smallBytes = std::size_t(1) << 20;

// Whether a buffer of `capacity` bytes, of which the call that just ended used `used`, is
// kept for the next call: never past maxBytes, and a large one only while the calls use a
// fair part of it (one giant formula does not pin its buffer through the small ones after it).
constexpr bool keep(std::size_t capacity, std::size_t used)
{
    return capacity <= maxBytes && (capacity <= smallBytes || used >= capacity / 8);
}

} // namespace KeptBuffer

#pragma once

// Hands the heap's free pages back to the system once rendering has paused. Each render
// passes scripts, SVG text and pictures through the heap; what they free stays with the
// allocator, and over a few hundred renders the process grew by tens of MiB that it no
// longer used. Main thread only.
namespace HeapTrim {

// How long after the last render the heap is trimmed.
constexpr int idleMs = 2000;

// A render happened: trims the heap when none has followed for idleMs.
void soon();

} // namespace HeapTrim

#pragma once

#include <cstddef>

// The process's allocator policy, and the trims that go with it: hands the heap's free
// pages back to the system once rendering has paused. Each render passes scripts, SVG text
// and pictures through the heap; what they free stays with the allocator, and over a few
// hundred renders the process grew by tens of MiB that it no longer used. Its users are the
// preview's controller and offscreen renderer and the editor's text view; it needs nothing
// but Qt Core and the C library, so it sits in core below all of them. Main thread only.
namespace HeapTrim {

// Lets large blocks come from the heap and freed pages stay with it until the next trim.
// By default every block over 32 MiB is a fresh mapping: laying out a line of a megabyte
// takes one, on every keystroke, and first touching its pages was most of the key's time.
// Part of the start-up policy (Launcher::settleProcess), before the application object.
void keepFreedPages();

// How long after the last render the heap is trimmed.
constexpr int idleMs = 2000;

// A render happened: trims the heap when none has followed for idleMs.
void soon();

// While one is alive the heap is not trimmed: its owner frees and takes tens of MiB on
// every edit (the layout of a very long text), and pages handed back would cost the next
// keystroke their first touch again. The last one to go trims soon() after.
class Hold
{
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Puts pages for a block of this size in place and frees it, so that the next
    // allocation of about that size (the next edit's layout) finds them instead of
    // faulting fresh ones in on the keystroke. Nothing for blocks the heap would hand
    // back at once.
    void prepare(std::size_t bytes);
};

} // namespace HeapTrim

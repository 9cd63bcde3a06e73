#include "core/HeapTrim.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes a block and writes one byte a page, as a layout of that size would.
void touchBlock(std::size_t size)
{
    const std::unique_ptr<char[]> block(new char[size]);
    volatile char* pages = block.get();
    for (std::size_t at = 0; at < size; at += 4096)
        pages[at] = 1;
}

// The next edit's layout of a very long line finds its pages already in place: a fresh
// block of that size faults once a page, which on a keystroke cost more than the layout.
TEST(HeapTrimTest, PreparedPagesServeTheNextBlockOfThatSize)
{
    HeapTrim::keepFreedPages();
    constexpr std::size_t size = 40 << 20; // over the size the heap maps apart by default
    HeapTrim::Hold hold;
    hold.prepare(size + (1 << 20));
    const long before = minorFaults();
    touchBlock(size);
    touchBlock(size); // and again for the key after
    EXPECT_LT(minorFaults() - before, long(size / 4096 / 20));
}

} // namespace

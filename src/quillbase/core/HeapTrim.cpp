#include "core/HeapTrim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

#include <memory>
#include <new>

namespace HeapTrim {

namespace {

int holds = 0;
// Freed memory at the heap's top up to this size stays with it.
constexpr std::size_t kept = 128 << 20;

} // namespace

void keepFreedPages()
{
    // Threads other than the main one still map what their own heaps cannot hold.
    mallopt(M_MMAP_MAX, 0);
    // What a layout of a few megabytes frees at the heap's top stays for the next one.
    mallopt(M_TRIM_THRESHOLD, int(kept));
}

void soon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(idleMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (holds == 0)
                malloc_trim(0);
        });
    }
    timer->start();
}

Hold::Hold()
{
    ++holds;
}

Hold::~Hold()
{
    if (--holds == 0)
        soon();
}

void Hold::prepare(std::size_t bytes)
{
    if (bytes == 0 || bytes >= kept)
        return;
    const std::unique_ptr<char[]> block(new (std::nothrow) char[bytes]);
    if (!block)
        return;
    // One write a page puts it in place; volatile, so that the writes are not left out.
    volatile char* pages = block.get();
    for (std::size_t at = 0; at < bytes; at += 4096)
        pages[at] = 0;
}

} // namespace HeapTrim

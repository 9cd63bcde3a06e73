#include "render/HeapTrim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

namespace HeapTrim {

namespace {

int holds = 0;

} // namespace

void keepFreedPages()
{
    // Threads other than the main one still map what their own heaps cannot hold.
    mallopt(M_MMAP_MAX, 0);
    // What a layout of a few megabytes frees at the heap's top stays for the next one.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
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

} // namespace HeapTrim

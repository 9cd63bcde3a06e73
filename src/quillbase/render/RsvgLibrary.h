#pragma once

#include <librsvg/rsvg.h>

// librsvg and the cairo it draws with, loaded on first use: mapping them with the program
// would add their whole chain (GIO, Pango, GdkPixbuf, ...) to every start-up, while only
// PNG exports need them. The system's copy, found as any linked library is.
struct RsvgLibrary
{
    RsvgHandle* (*handleNewFromData)(const guint8*, gsize, GError**) = nullptr;
    gboolean (*handleGetIntrinsicSizeInPixels)(RsvgHandle*, gdouble*, gdouble*) = nullptr;
    void (*handleGetIntrinsicDimensions)(RsvgHandle*, gboolean*, RsvgLength*, gboolean*, RsvgLength*, gboolean*,
                                         RsvgRectangle*) = nullptr;
    gboolean (*handleRenderDocument)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**) = nullptr;
    void (*objectUnref)(gpointer) = nullptr;
    void (*errorFree)(GError*) = nullptr;
    cairo_surface_t* (*imageSurfaceCreate)(cairo_format_t, int, int) = nullptr;
    cairo_status_t (*surfaceStatus)(cairo_surface_t*) = nullptr;
    void (*surfaceFlush)(cairo_surface_t*) = nullptr;
    void (*surfaceDestroy)(cairo_surface_t*) = nullptr;
    unsigned char* (*imageSurfaceGetData)(cairo_surface_t*) = nullptr;
    int (*imageSurfaceGetStride)(cairo_surface_t*) = nullptr;
    cairo_t* (*create)(cairo_surface_t*) = nullptr;
    void (*destroy)(cairo_t*) = nullptr;

    // The library, loaded once from any thread; null when it cannot be loaded or lacks a
    // function.
    static const RsvgLibrary* get();
};

/*
 * Binds librsvg and its cairo helpers at run time and hands callers one table of function
 * pointers. get() fills the table on its first call and gives out the same result from then on, so
 * a caller checks a single pointer for null and may then use each entry.
 */
#include "render/RsvgLibrary.h"

#include "core/SystemLibrary.h"

const RsvgLibrary* RsvgLibrary::get()
{
    // A failure is remembered as well: once null has been stored here, later calls return null
    // without trying to load again.
    static const RsvgLibrary* const loaded = []() -> const RsvgLibrary* {
        static const SystemLibrary library("librsvg-2.so.2");
        // Static because its address leaves the lambda.
        static RsvgLibrary l;
        // Symbols of its dependencies (GObject, GLib, cairo) resolve through its handle.
        const bool complete = library.resolve("rsvg_handle_new_from_data", l.handleNewFromData)
            && library.resolve("rsvg_handle_get_intrinsic_size_in_pixels", l.handleGetIntrinsicSizeInPixels)
            && library.resolve("rsvg_handle_get_intrinsic_dimensions", l.handleGetIntrinsicDimensions)
            && library.resolve("rsvg_handle_render_document", l.handleRenderDocument)
            && library.resolve("g_object_unref", l.objectUnref)
            && library.resolve("g_error_free", l.errorFree)
            && library.resolve("cairo_image_surface_create", l.imageSurfaceCreate)
            && library.resolve("cairo_surface_status", l.surfaceStatus)
            && library.resolve("cairo_surface_flush", l.surfaceFlush)
            && library.resolve("cairo_surface_destroy", l.surfaceDestroy)
            && library.resolve("cairo_image_surface_get_data", l.imageSurfaceGetData)
            && library.resolve("cairo_image_surface_get_stride", l.imageSurfaceGetStride)
            && library.resolve("cairo_create", l.create)
            && library.resolve("cairo_destroy", l.destroy);
        // The && chain stops at the first missing symbol and leaves the later pointers null, so a
        // partly filled table must not be handed out.
        return complete ? &l : nullptr;
    }();
    return loaded;
}

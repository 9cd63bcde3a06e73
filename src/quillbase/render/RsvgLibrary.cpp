#include "render/RsvgLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

const RsvgLibrary* RsvgLibrary::get()
{
    static const RsvgLibrary* const loaded = []() -> const RsvgLibrary* {
        // Kept for the life of the process, as a linked library would be.
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static RsvgLibrary l;
        // Symbols of its dependencies (GObject, GLib, cairo) resolve through its handle.
        const bool complete = resolve(library, "rsvg_handle_new_from_data", l.handleNewFromData)
            && resolve(library, "rsvg_handle_get_intrinsic_size_in_pixels", l.handleGetIntrinsicSizeInPixels)
            && resolve(library, "rsvg_handle_get_intrinsic_dimensions", l.handleGetIntrinsicDimensions)
            && resolve(library, "rsvg_handle_render_document", l.handleRenderDocument)
            && resolve(library, "g_object_unref", l.objectUnref)
            && resolve(library, "g_error_free", l.errorFree)
            && resolve(library, "cairo_image_surface_create", l.imageSurfaceCreate)
            && resolve(library, "cairo_surface_status", l.surfaceStatus)
            && resolve(library, "cairo_surface_flush", l.surfaceFlush)
            && resolve(library, "cairo_surface_destroy", l.surfaceDestroy)
            && resolve(library, "cairo_image_surface_get_data", l.imageSurfaceGetData)
            && resolve(library, "cairo_image_surface_get_stride", l.imageSurfaceGetStride)
            && resolve(library, "cairo_create", l.create)
            && resolve(library, "cairo_destroy", l.destroy);
        return complete ? &l : nullptr;
    }();
    return loaded;
}

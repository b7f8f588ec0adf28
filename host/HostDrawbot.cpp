/*
 * Serves the effect's custom-UI drawing calls on a cairo image surface, and records each call on
 * the canvas it reaches. A drawing reference, a supplier and a surface are all the same
 * DrawbotCanvas pointer under different types. Each suite function turns its handle back into the
 * canvas, records the call, asks the current host whether a test wants this call to fail, and only
 * then draws. Images from the supplier are separate cairo surfaces, counted on their canvas from
 * NewImageFromBuffer until ReleaseObject. An image must exist before DrawImage can paint it.
 */
#include "HostDrawbot.h"

#include <cstdio>
#include <new>

#include "Host.h"

namespace host {

namespace {

// An image made by the supplier; it keeps a premultiplied copy of the pixels.
struct DrawbotImage {
    // The canvas the image was made on, so ReleaseObject can record the call and lower that
    // canvas's live-image count.
    DrawbotCanvas* canvas;
    // Owned by the image and destroyed in ReleaseObject.
    cairo_surface_t* surface;
};

// Every DRAWBOT handle here is a DrawbotCanvas pointer cast to an opaque type, so this cast undoes
// what draw_ref and CanvasAs did.
DrawbotCanvas* CanvasOf(void* ref) {
    return static_cast<DrawbotCanvas*>(ref);
}

// With no current host no failure can be asked for, so the call goes on; otherwise the host's
// answer for this call name decides.
PF_Err FaultOf(const char* call) {
    Host* host = Host::Current();
    return host == nullptr ? PF_Err_NONE : host->CallbackResult(call);
}

PF_Err GetDrawingReference(const PF_ContextH contextH, DRAWBOT_DrawRef* referenceP) {
    if (referenceP == nullptr || contextH == nullptr || *contextH == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *referenceP = nullptr;
    if (const PF_Err err = FaultOf("PF_GetDrawingReference")) {
        return err;
    }
    *referenceP = static_cast<DRAWBOT_DrawRef>((*contextH)->reserved_drawref);
    return PF_Err_NONE;
}

// The supplier and the surface of a drawing reference are its canvas under another name.
template <typename Ref>
SPErr CanvasAs(DRAWBOT_DrawRef ref, Ref* outP, const char* call) {
    if (ref == nullptr || outP == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Recorded before the failure check, so a test also sees calls that then failed.
    CanvasOf(ref)->Record(call);
    *outP = nullptr;
    if (const PF_Err err = FaultOf(call)) {
        return err;
    }
    *outP = reinterpret_cast<Ref>(ref);
    return PF_Err_NONE;
}

SPErr GetSupplier(DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* supplierP) {
    return CanvasAs(ref, supplierP, "GetSupplier");
}

SPErr GetSurface(DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* surfaceP) {
    return CanvasAs(ref, surfaceP, "GetSurface");
}

// Packs one BGRA pixel into cairo's ARGB32 word. Straight colour is premultiplied with rounding:
// blue 200 at alpha 128 gives (200 * 128 + 127) / 255 = 100.
uint32_t Premultiplied(const A_u_char* bgra, bool straight) {
    const uint32_t a = bgra[3];
    const auto channel = [&](uint32_t c) { return straight ? (c * a + 127) / 255 : c; };
    return a << 24 | channel(bgra[2]) << 16 | channel(bgra[1]) << 8 | channel(bgra[0]);
}

SPErr NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                         DRAWBOT_PixelLayout layout, const void* dataP, DRAWBOT_ImageRef* imageP) {
    if (supplier == nullptr || imageP == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    DrawbotCanvas* canvas = CanvasOf(supplier);
    char text[128];
    std::snprintf(text, sizeof(text), "NewImageFromBuffer %dx%d rowbytes %d layout %d", width,
                  height, row_bytes, static_cast<int>(layout));
    // Recorded before any argument check, so a refused call still shows its arguments.
    canvas->Record(text);
    *imageP = nullptr;
    if (const PF_Err err = FaultOf("NewImageFromBuffer")) {
        return err;
    }
    const bool bgra = layout == kDRAWBOT_PixelLayout_32BGRA_Straight ||
                      layout == kDRAWBOT_PixelLayout_32BGRA_Premul;
    // Each row must hold at least four bytes per pixel; any padding beyond that is skipped by
    // stepping row_bytes.
    if (!bgra || dataP == nullptr || width <= 0 || height <= 0 || row_bytes < width * 4) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return PF_Err_OUT_OF_MEMORY;
    }
    // cairo needs a flush before its data is written directly and mark_dirty afterwards, so that
    // it drops anything it cached of the old contents.
    cairo_surface_flush(surface);
    auto* dst = cairo_image_surface_get_data(surface);
    // cairo's stride may differ from row_bytes, so each side steps by its own.
    const int dst_stride = cairo_image_surface_get_stride(surface);
    const auto* src = static_cast<const A_u_char*>(dataP);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dst_stride);
        const A_u_char* src_row = src + static_cast<size_t>(y) * row_bytes;
        for (int x = 0; x < width; ++x) {
            row[x] = Premultiplied(src_row + 4 * x, layout == kDRAWBOT_PixelLayout_32BGRA_Straight);
        }
    }
    cairo_surface_mark_dirty(surface);
    *imageP = reinterpret_cast<DRAWBOT_ImageRef>(new DrawbotImage{canvas, surface});
    canvas->CountImage(+1);
    return PF_Err_NONE;
}

SPErr ReleaseObject(DRAWBOT_ObjectRef object) {
    if (object == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Any object released is taken to be an image from NewImageFromBuffer.
    auto* image = reinterpret_cast<DrawbotImage*>(object);
    image->canvas->Record("ReleaseObject");
    // A failure a test asks for is reported, but the image is freed all the same: the effect
    // cannot release it twice.
    const PF_Err err = FaultOf("ReleaseObject");
    image->canvas->CountImage(-1);
    cairo_surface_destroy(image->surface);
    delete image;
    return err;
}

SPErr Transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrixP) {
    if (surface == nullptr || matrixP == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    DrawbotCanvas* canvas = CanvasOf(surface);
    const auto& m = matrixP->mat;
    char text[160];
    std::snprintf(text, sizeof(text), "Transform [%g %g %g; %g %g %g; %g %g %g]", m[0][0], m[0][1],
                  m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    canvas->Record(text);
    if (const PF_Err err = FaultOf("Transform")) {
        return err;
    }
    // Points are row vectors: the third column only carries the homogeneous coordinate.
    cairo_matrix_t affine;
    // DRAWBOT maps (x, y) to (x m00 + y m10 + m20, x m01 + y m11 + m21), which is cairo's xx, yx,
    // xy, yy, x0, y0. For example, m[2][0] = 5 with an identity elsewhere gives x0 = 5, a shift of
    // five to the right.
    cairo_matrix_init(&affine, m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]);
    cairo_matrix_t inverse = affine;
    // A singular matrix is refused before it reaches the context, since cairo would put the
    // context into an error state and ignore all later drawing.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // cairo_transform multiplies onto the current transform, so successive calls accumulate.
    cairo_transform(canvas->cr(), &affine);
    return PF_Err_NONE;
}

SPErr DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef imageRef,
                const DRAWBOT_PointF32* originP, float alpha) {
    if (surface == nullptr || imageRef == nullptr || originP == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    DrawbotCanvas* canvas = CanvasOf(surface);
    auto* image = reinterpret_cast<DrawbotImage*>(imageRef);
    char text[128];
    std::snprintf(text, sizeof(text), "DrawImage at (%g, %g) alpha %g", originP->x, originP->y,
                  static_cast<double>(alpha));
    canvas->Record(text);
    if (const PF_Err err = FaultOf("DrawImage")) {
        return err;
    }
    cairo_t* cr = canvas->cr();
    cairo_set_source_surface(cr, image->surface, originP->x, originP->y);
    cairo_paint_with_alpha(cr, alpha);
    // Replacing the image as source drops the context's reference to its surface, so ReleaseObject
    // really frees it; it also restores the black source set at construction.
    cairo_set_source_rgb(cr, 0, 0, 0);
    return PF_Err_NONE;
}

// Each table lists its functions in the order of the suite's fields.
const PF_EffectCustomUISuite1 kCustomUISuite = {GetDrawingReference};
const DRAWBOT_DrawbotSuite1 kDrawSuite = {GetSupplier, GetSurface};
const DRAWBOT_SupplierSuite1 kSupplierSuite = {NewImageFromBuffer, ReleaseObject};
const DRAWBOT_SurfaceSuite1 kSurfaceSuite = {Transform, DrawImage};

}  // namespace

DrawbotCanvas::DrawbotCanvas(int width, int height, double grey)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    // The grey is painted first, so pixels the effect never draws read back as that grey.
    cairo_set_source_rgb(cr_, grey, grey, grey);
    cairo_paint(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

DrawbotCanvas::~DrawbotCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

DRAWBOT_DrawRef DrawbotCanvas::draw_ref() {
    return reinterpret_cast<DRAWBOT_DrawRef>(this);
}

uint32_t DrawbotCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        // Any point outside the canvas reads as zero, that is transparent black.
        return 0;
    }
    // Pending cairo drawing is flushed so that the read sees it.
    cairo_surface_flush(surface_);
    const auto* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

std::vector<double> DrawbotCanvas::Transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

std::string DrawbotCanvas::EncodePng(std::vector<unsigned char>* bytes) const {
    bytes->clear();
    // cairo calls this once per chunk of PNG bytes, and each chunk is appended to the vector
    // passed as closure.
    const cairo_write_func_t append = [](void* closure, const unsigned char* data,
                                         unsigned int length) {
        // No exception may cross cairo's frames.
        try {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        } catch (const std::bad_alloc&) {
            return CAIRO_STATUS_NO_MEMORY;
        }
    };
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, append, bytes);
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
}

void AddDrawingSuites(Host& host) {
    host.AddSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &kCustomUISuite);
    host.AddSuite(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &kDrawSuite);
    host.AddSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &kSupplierSuite);
    host.AddSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1, &kSurfaceSuite);
}

}  // namespace host

#include <cstring>

#include "LogoEvents.h"
#include "LogoImage.h"

namespace {

// The image is twice the control's size; the surface is scaled down while it is drawn. All three
// diagonal elements are scaled; a surface reads only the affine part, so the two still cancel.
constexpr DRAWBOT_MatrixF32 kHalfScale = {{{0.5f, 0.f, 0.f}, {0.f, 0.5f, 0.f}, {0.f, 0.f, 0.5f}}};
constexpr DRAWBOT_MatrixF32 kDoubleScale = {{{2.f, 0.f, 0.f}, {0.f, 2.f, 0.f}, {0.f, 0.f, 2.f}}};

// The host memory the image is made from: made and locked for one draw, unlocked and disposed
// on every way out.
class LockedHandle {
  public:
    LockedHandle(const PF_HandleSuite1* suite, A_HandleSize size)
        : suite_(suite), handle_(suite->host_new_handle(size)) {
        if (handle_ != nullptr) {
            bytes_ = suite_->host_lock_handle(handle_);
        }
    }
    ~LockedHandle() {
        if (bytes_ != nullptr) {
            suite_->host_unlock_handle(handle_);
        }
        if (handle_ != nullptr) {
            suite_->host_dispose_handle(handle_);
        }
    }
    LockedHandle(const LockedHandle&) = delete;
    LockedHandle& operator=(const LockedHandle&) = delete;

    void* bytes() const { return bytes_; }

  private:
    const PF_HandleSuite1* suite_;
    PF_Handle handle_;
    void* bytes_ = nullptr;
};

struct DrawbotSuites {
    const DRAWBOT_SupplierSuite1* supplier_suite;
    const DRAWBOT_SurfaceSuite1* surface_suite;
    DRAWBOT_SupplierRef supplier;
    DRAWBOT_SurfaceRef surface;
};

// Draws the image at half scale with its top-left corner on the frame's.
PF_Err DrawLogoImage(const DrawbotSuites& db, const PF_HandleSuite1* handle_suite,
                     const PF_Rect& frame) {
    LockedHandle pixels(handle_suite, kLogoImageBytes);
    if (pixels.bytes() == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memcpy(pixels.bytes(), kLogoPixels, kLogoImageBytes);

    DRAWBOT_ImageRef image = nullptr;
    PF_Err err = db.supplier_suite->NewImageFromBuffer(
        db.supplier, kLogoWidth, kLogoHeight, kLogoRowBytes, kDRAWBOT_PixelLayout_32BGRA_Straight,
        pixels.bytes(), &image);
    const DRAWBOT_PointF32 origin = {static_cast<float>(frame.left * 2.0),
                                     static_cast<float>(frame.top * 2.0)};
    bool scaled = false;
    if (err == PF_Err_NONE) {
        err = db.surface_suite->Transform(db.surface, &kHalfScale);
        scaled = err == PF_Err_NONE;
    }
    if (err == PF_Err_NONE) {
        err = db.surface_suite->DrawImage(db.surface, image, &origin, 1.0f);
    }
    // The surface is the host's: its scale is given back also when the drawing failed.
    if (scaled) {
        const PF_Err unscale_err = db.surface_suite->Transform(db.surface, &kDoubleScale);
        if (err == PF_Err_NONE) {
            err = unscale_err;
        }
    }
    if (image != nullptr) {
        const PF_Err release_err = db.supplier_suite->ReleaseObject(image);
        if (err == PF_Err_NONE) {
            err = release_err;
        }
    }
    return err;
}

}  // namespace

PF_Err DrawLogo(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                PF_LayerDef* /*output*/, PF_EventExtra* extra) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEFX_SuiteScoper<DRAWBOT_DrawbotSuite1> draw_suite(in_data, out_data);
    AEFX_SuiteScoper<DRAWBOT_SupplierSuite1> supplier_suite(in_data, out_data);
    AEFX_SuiteScoper<DRAWBOT_SurfaceSuite1> surface_suite(in_data, out_data);

    DRAWBOT_DrawRef drawing_ref = nullptr;
    PF_Err err = suites.Get<PF_EffectCustomUISuite1>()->PF_GetDrawingReference(extra->contextH,
                                                                               &drawing_ref);
    if (err != PF_Err_NONE || drawing_ref == nullptr) {
        return err;
    }

    DrawbotSuites db = {supplier_suite.get(), surface_suite.get(), nullptr, nullptr};
    err = draw_suite->GetSupplier(drawing_ref, &db.supplier);
    if (err == PF_Err_NONE) {
        err = draw_suite->GetSurface(drawing_ref, &db.surface);
    }
    // The title area is the host's to draw.
    if (err == PF_Err_NONE && extra->effect_win.area == PF_EA_CONTROL) {
        err = DrawLogoImage(db, suites.HandleSuite1(), extra->effect_win.current_frame);
    }
    if (err == PF_Err_NONE) {
        extra->evt_out_flags = PF_EO_HANDLED_EVENT;
    }
    return err;
}

/*
 * Renders one line of warning text with cairo into an ARGB32 image surface, converts it from
 * cairo's premultiplied pixels to straight colour in a temporary host world of the output's size
 * and pixel format, and composites that world in front of the output. DrawString runs the steps in
 * order: new world, cairo surface, DrawText, flush, CopyRows through the host's row iterator with
 * CopyTextRow8 or CopyTextRowF, transfer_rect, then disposal. TextContext and TextWorld free their
 * resources when DrawString leaves, so an early return still releases both. The row copiers share
 * one TextCopyRefcon, which holds the world, the surface pixels and the surface stride.
 */
#include "TextOverlay.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ErrorLog.h"

namespace {

// Font size in pixels for each unit of `size` at full resolution; size 1 at downsample 0.5 gives
// 17.5.
constexpr double kFontScale = 35;
// Opacity of the black backdrop, which only the first line of a warning draws.
constexpr double kBackdropAlpha = 0.75;
constexpr double kTextAlpha = 0.75;
// Distance of the text origin from the left and top edges at full resolution, before the aux
// buffer expansion is added; DrawText rounds the scaled value up.
constexpr float kMarginX = 50;
// Added to the top margin to reach the baseline, because cairo_show_text places text by its
// baseline.
constexpr float kBaselineDrop = 30;

// The cairo surface and drawing context of one call, released once however the call leaves.
class TextContext {
  public:
    // cairo_create is called even on a failed surface; it then returns a context in an error state
    // rather than null, and Status reports that state.
    TextContext(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr_(cairo_create(surface_)) {}
    ~TextContext() { Release(); }
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

    // A surface too large or without memory is in an error state and has no pixels to read.
    cairo_status_t Status() const {
        const cairo_status_t status = cairo_surface_status(surface_);
        // The surface is checked first, so a failed surface reports its own cause and not the one
        // the context inherited from it.
        return status != CAIRO_STATUS_SUCCESS ? status : cairo_status(cr_);
    }

    // Each pointer is nulled after it is destroyed, so the explicit call in DrawString and the
    // later destructor call never destroy anything twice. The context is destroyed before the
    // surface it draws on.
    void Release() {
        if (cr_ != nullptr) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_ != nullptr) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
    }

  private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The text world; disposed through the world suite when the call leaves, a thrown code included.
class TextWorld {
  public:
    // Allocates nothing: the world stays empty until PF_NewWorld fills get().
    TextWorld(const PF_WorldSuite2* suite, PF_ProgPtr effect_ref)
        : suite_(suite), effect_ref_(effect_ref) {}
    ~TextWorld() { Dispose(); }
    TextWorld(const TextWorld&) = delete;
    TextWorld& operator=(const TextWorld&) = delete;

    PF_EffectWorld* get() { return &world_; }

    // A null data pointer means no world was made or it was already disposed, so repeated calls
    // return PF_Err_NONE. Zeroing after disposal turns the destructor's call into a no-op.
    PF_Err Dispose() {
        if (world_.data == nullptr) {
            return PF_Err_NONE;
        }
        const PF_Err err = suite_->PF_DisposeWorld(effect_ref_, &world_);
        world_ = PF_EffectWorld{};
        return err;
    }

  private:
    const PF_WorldSuite2* suite_;
    PF_ProgPtr effect_ref_;
    PF_EffectWorld world_{};
};

// A cancel is the user's wish and leaves no log line.
void LogFailure(const char* call, PF_Err err, const PF_InData* in_data) {
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        LogError(std::string("err DrawString: ") + call + ": " + std::to_string(err), in_data);
    }
}

// Reads pixel x of a row as one native-endian 32-bit word, which is how cairo stores ARGB32, with
// alpha in the top byte. memcpy avoids relying on the pointer's alignment. The stride is in bytes
// and may exceed four times the width.
uint32_t SurfaceWord(const TextCopyRefcon& r, A_long row, A_long x) {
    uint32_t word = 0;
    std::memcpy(&word, r.surface_dataP + static_cast<ptrdiff_t>(row) * r.stride + 4 * x, 4);
    return word;
}

template <typename Pixel>
Pixel* WorldRow(const TextCopyRefcon& r, A_long row) {
    return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(r.text_worldP->data) +
                                    static_cast<ptrdiff_t>(row) * r.text_worldP->rowbytes);
}

// Runs the copier that matches the pixel format over every row through the host's iterate suite,
// which may spread rows across threads; each copier call writes only its own row. Any other format
// copies nothing and returns PF_Err_NONE, which leaves the cleared world as it is.
PF_Err CopyRows(TextCopyRefcon* refcon, PF_PixelFormat format, PF_InData* in_data) {
    const AEGP_SuiteHandler suites(in_data->pica_basicP);
    const AEGP_IterateSuite1* iterate = suites.IterateSuite1();
    const A_long rows = refcon->text_worldP->height;
    if (format == PF_PixelFormat_ARGB128) {
        return iterate->AEGP_IterateGeneric(rows, refcon, CopyTextRowF);
    }
    if (format == PF_PixelFormat_ARGB32) {
        return iterate->AEGP_IterateGeneric(rows, refcon, CopyTextRow8);
    }
    return PF_Err_NONE;
}

void DrawText(cairo_t* cr, const RenderParams& p, const std::string& text, double line_offset,
              double size, const PF_EffectWorld& output) {
    const float ds = p.downsample_scaleF;
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size * kFontScale * ds);
    // Only the first line darkens the frame, so later lines add text over the output that is
    // already dark without darkening it again.
    if (line_offset == 0) {
        cairo_set_source_rgba(cr, 0, 0, 0, kBackdropAlpha);
        cairo_rectangle(cr, 0, 0, output.width, output.height);
        cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 0, kTextAlpha);
    // With downsample 1 and no expansion, x = 50 and y = 50 + 30 = 80. At 0.5, x = ceil(25) = 25
    // and y = 25 + 15 = 40. The vertical position of each line comes from the transfer offset, not
    // from here.
    const float x = static_cast<float>(p.aux_buffer_expansionL) + ceilf(ds * kMarginX);
    const float y = x + ds * kBaselineDrop;
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

}  // namespace

// Undoes the premultiplication: a channel c with alpha a becomes c * 255 / a, clamped to 255, so a
// = 128 and c = 64 give 127. A transparent pixel gets alpha 0 and keeps the colour already in the
// cleared world.
PF_Err CopyTextRow8(void* refcon, A_long /*thread_index*/, A_long row, A_long /*iterations*/) {
    const auto& r = *static_cast<const TextCopyRefcon*>(refcon);
    PF_Pixel8* out = WorldRow<PF_Pixel8>(r, row);
    for (A_long x = 0; x < r.text_worldP->width; ++x) {
        const uint32_t word = SurfaceWord(r, row, x);
        const uint32_t a = word >> 24;
        out[x].alpha = static_cast<A_u_char>(a);
        if (a == 0) {
            continue;
        }
        const auto straight = [a](uint32_t c) {
            return static_cast<A_u_char>(std::min<uint32_t>(255, c * 255 / a));
        };
        out[x].red = straight((word >> 16) & 0xFF);
        out[x].green = straight((word >> 8) & 0xFF);
        out[x].blue = straight(word & 0xFF);
    }
    return PF_Err_NONE;
}

// Alpha is a8 / 255 and each channel is (c / 255) / alpha, so a8 = 128 and c = 64 give an alpha of
// about 0.502 and a channel of 0.5. A transparent pixel is skipped whole. The initialiser follows
// PF_PixelFloat's alpha, red, green, blue order.
PF_Err CopyTextRowF(void* refcon, A_long /*thread_index*/, A_long row, A_long /*iterations*/) {
    const auto& r = *static_cast<const TextCopyRefcon*>(refcon);
    PF_PixelFloat* out = WorldRow<PF_PixelFloat>(r, row);
    for (A_long x = 0; x < r.text_worldP->width; ++x) {
        const uint32_t word = SurfaceWord(r, row, x);
        const uint32_t a8 = word >> 24;
        if (a8 == 0) {
            continue;
        }
        const float a = static_cast<float>(a8 / 255.0);
        const auto straight = [a](uint32_t c) {
            return static_cast<float>((c / 255.0) / static_cast<double>(a));
        };
        out[x] = {a, straight((word >> 16) & 0xFF), straight((word >> 8) & 0xFF),
                  straight(word & 0xFF)};
    }
    return PF_Err_NONE;
}

PF_Err DrawString(RenderParams* params, PF_InData* in_data, PF_OutData* out_data, std::string text,
                  PF_EffectWorld* output, double line_offset, double size) {
    const AEFX_SuiteScoper<PF_WorldSuite2> world_suite(in_data, out_data);
    TextWorld text_world(world_suite.get(), in_data->effect_ref);
    // The world is created cleared (true) and with the output's size and pixel format, so the
    // copiers find the layout they expect and untouched pixels stay transparent.
    PF_Err err = world_suite->PF_NewWorld(in_data->effect_ref, output->width, output->height, true,
                                          params->pixel_format, text_world.get());
    if (err) {
        LogFailure("PF_NewWorld", err, in_data);
        return err;
    }
    PF_Err transfer_err = PF_Err_NONE;
    {
        // The surface is scoped to this block so that it is freed before the text world is
        // disposed.
        TextContext context(output->width, output->height);
        const cairo_status_t status = context.Status();
        unsigned char* pixels = status == CAIRO_STATUS_SUCCESS
                                    ? cairo_image_surface_get_data(context.surface())
                                    : nullptr;
        // A zero-sized output may have no pixel buffer without having failed; it takes the draw
        // path, where the copy covers no rows.
        if (pixels == nullptr && output->width > 0 && output->height > 0) {
            LogError(std::string("err DrawString: cairo_image_surface_create: ") +
                         cairo_status_to_string(status),
                     in_data);
            err = PF_Err_OUT_OF_MEMORY;
        } else {
            DrawText(context.cr(), *params, text, line_offset, size, *output);
            // Flushing before the pixels are read makes sure all drawing has reached the buffer.
            cairo_surface_flush(context.surface());
            TextCopyRefcon refcon = {text_world.get(), pixels,
                                     cairo_image_surface_get_stride(context.surface())};
            CopyRows(&refcon, params->pixel_format, in_data);

            PF_CompositeMode mode = {};
            mode.xfer = PF_Xfer_IN_FRONT;
            mode.opacity = 255;
            const AEGP_SuiteHandler suites(in_data->pica_basicP);
            // Each line moves down by its offset times size times the downsample factor; offset
            // 80, size 1 and downsample 0.5 give 40.
            const auto dest_y =
                static_cast<A_long>(std::ceil(params->downsample_scaleF * (line_offset * size)));
            // The whole text world, backdrop included, is composited in front of the output at x
            // 0.
            transfer_err = suites.WorldTransformSuite1()->transfer_rect(
                in_data->effect_ref, in_data->quality, 0, in_data->field, &output->extent_hint,
                text_world.get(), &mode, nullptr, 0, dest_y, output);
            err = transfer_err;
        }
        context.Release();
    }
    // transfer_err stays PF_Err_NONE when cairo failed, so this logs only a transfer failure, and
    // never a cancel.
    LogFailure("transfer_rect", transfer_err, in_data);
    const PF_Err dispose_err = text_world.Dispose();
    // The drawing error takes precedence; a dispose failure is returned only when everything
    // before it succeeded.
    return err ? err : dispose_err;
}

/*
 * Builds a fixed-layout byte key from the layer-to-world transform, the downsample factors and the
 * requested rectangle, and passes it to the host's GUID mix-in callback. A frame whose placement,
 * scale or request differs then gets a different cache key. The callback is skipped when the host
 * is too old or does not offer it.
 */
#include <cstring>

#include "PreRender.h"
#include "base/ErrorReport.h"

namespace {

// The key must not depend on the byte order of the machine that renders.
class LittleEndianWriter {
  public:
    explicit LittleEndianWriter(uint8_t* out) : out_(out) {}
    // Writes the low byte first, so 0x01020304 becomes 04 03 02 01 on any machine.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            *out_++ = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // The cast keeps the two's-complement bits, so -1 is written as FF FF FF FF.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // The double's bit pattern is written as its low word then its high word, which makes all 8
    // bytes little-endian.
    void F64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }

  private:
    uint8_t* out_;
};

bool OffersMixIn(const PF_InData* in_data, const PF_PreRenderExtra* extra) {
    // The in data version must be at least 13.9. For example, 13.8 is refused and 14.0 is
    // accepted.
    const bool new_enough = in_data->version.major > 13 ||
                            (in_data->version.major == 13 && in_data->version.minor >= 9);
    return new_enough && extra->cb->GuidMixInPtr != nullptr;
}

}  // namespace

std::array<uint8_t, kGuidMixInSize> MakeGuidMixIn(const A_Matrix4& layer_to_world,
                                                  const PF_RationalScale& downsample_x,
                                                  const PF_RationalScale& downsample_y,
                                                  const PF_LRect& request) {
    std::array<uint8_t, kGuidMixInSize> bytes = {};
    LittleEndianWriter out(bytes.data());
    // The 4×4 matrix is written row by row, at 8 bytes per value, for 128 bytes. The scales add 16
    // bytes and the rectangle another 16.
    for (const auto& row : layer_to_world.mat) {
        for (double v : row) {
            out.F64(v);
        }
    }
    for (const PF_RationalScale& scale : {downsample_x, downsample_y}) {
        out.I32(scale.num);
        out.U32(scale.den);
    }
    for (A_long edge : {request.left, request.top, request.right, request.bottom}) {
        out.I32(edge);
    }
    return bytes;
}

PF_Err GuidMixInPtr(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
    // A host without the callback gets success, and the render goes on without a mix-in.
    if (!OffersMixIn(in_data, extra)) {
        return PF_Err_NONE;
    }
    AEGP_LayerH layer = nullptr;
    PF_Err err = PF_Err_NONE;
    {
        const AEFX_SuiteScoper<AEGP_PFInterfaceSuite1> pf_interface(in_data, out_data);
        err = pf_interface->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    }
    // A layer that cannot be found, with no error, also ends here and returns 0 without mixing
    // anything in.
    if (err || layer == nullptr) {
        return err;
    }
    A_Matrix4 layer_to_world = {};
    {
        const AEFX_SuiteScoper<AEGP_LayerSuite13> layer_suite(in_data, out_data);
        // The transform is asked for at the comp time that matches the effect's current layer
        // time.
        const A_Time layer_time = {in_data->current_time, in_data->time_scale};
        A_Time comp_time = {};
        err = layer_suite->AEGP_ConvertLayerToCompTime(layer, &layer_time, &comp_time);
        if (!err) {
            err = layer_suite->AEGP_GetLayerToWorldXform(layer, &comp_time, &layer_to_world);
        }
    }
    if (err) {
        return err;
    }
    const auto bytes = MakeGuidMixIn(layer_to_world, in_data->downsample_x, in_data->downsample_y,
                                     extra->input->output_request.rect);
    err = extra->cb->GuidMixInPtr(in_data->effect_ref, static_cast<A_u_long>(bytes.size()),
                                  bytes.data());
    // A cancel is passed back without a report, and any other failure is reported before it is
    // returned.
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        ReportErrorCode("GuidMixInPtr", out_data, err, 0, true);
    }
    return err;
}

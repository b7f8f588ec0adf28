// Frames rendered on several host render threads at once, each thread with its own GL context as
// the effect makes it, come out byte for byte as a frame rendered alone.
#include <cstring>
#include <mutex>

#include "support/RenderFixture.h"
#include "support/Threads.h"

namespace {

using testing_support::RenderTest;
using testing_support::RunTogether;

// A frame as bytes: its rectangle and the pixels of each row, without the row padding.
struct Frame {
    PF_Err err = PF_Err_NONE;
    PF_LRect rect = {};
    std::vector<unsigned char> bytes;
    bool operator==(const Frame& o) const {
        return err == o.err && rect.left == o.rect.left && rect.top == o.rect.top &&
               rect.right == o.rect.right && rect.bottom == o.rect.bottom && bytes == o.bytes;
    }
};

Frame RenderFrame(host::Host& h) {
    const host::RenderAnswer answer = host::SendSmartRender(h);
    Frame frame;
    frame.err = answer.err;
    frame.rect = answer.result_rect;
    if (answer.output != nullptr) {
        const PF_EffectWorld& w = **answer.output;
        const size_t row = host::PixelBytes(host::PixelFormatOf(w)) * static_cast<size_t>(w.width);
        const auto* data = reinterpret_cast<const unsigned char*>(w.data);
        for (A_long y = 0; y < w.height; ++y) {
            frame.bytes.insert(frame.bytes.end(), data + y * w.rowbytes,
                               data + y * w.rowbytes + row);
        }
    }
    return frame;
}

class RenderThreadsTest : public RenderTest {};

TEST_F(RenderThreadsTest, EightThreadsGiveTheBytesOfOne) {
    for (const Variant& c : kVariants) {
        SCOPED_TRACE(c.name);
        Restart();
        UseEveryStep(c);

        // Alone: one render thread of its own.
        Frame alone;
        RunTogether(1, [&](int) { alone = RenderFrame(h()); });
        ASSERT_EQ(alone.err, PF_Err_NONE);
        ASSERT_FALSE(alone.bytes.empty());

        // Eight at once, two frames each, so that every thread also renders with the render data
        // it made itself.
        constexpr int kThreads = 8;
        std::vector<Frame> frames(kThreads * 2);
        RunTogether(kThreads, [&](int t) {
            frames[static_cast<size_t>(t) * 2] = RenderFrame(h());
            frames[static_cast<size_t>(t) * 2 + 1] = RenderFrame(h());
        });
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(frames[i] == alone) << "frame " << i << " (code " << frames[i].err << ")";
        }
        EXPECT_EQ(h().live_worlds(), 0);
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace

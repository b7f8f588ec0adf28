/*
 * Runs an effect's smart pre-render for an input layer of a given size and prints what it
 * answered: its layer checkouts, mix-in sizes, result rectangles, flags and any return message.
 * Options are parsed into a shared PrerenderOptions, and the subcommand's callback exits the
 * process with RunPrerender's code. Global setdown is sent only once setup has succeeded and the
 * pre-render has been sent.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ParamText.h"
#include "Tool.h"

namespace tool {

namespace {

struct PrerenderOptions {
    std::string plugin;
    A_long width = 0;
    A_long height = 0;
    // 1 means full resolution; N gives the ratio 1/N on both axes.
    A_u_long downsample = 1;
    std::vector<std::string> settings;
    std::vector<std::string> layers;
};

void PrintCheckouts(const std::vector<host::LayerCheckout>& checkouts) {
    for (const host::LayerCheckout& c : checkouts) {
        std::printf("checkout_layer index %d id %d request %s: ", c.index, c.checkout_id,
                    RectText(c.request.rect).c_str());
        // A failed checkout prints its error code in place of its rectangles.
        if (c.err) {
            std::printf("error %d\n", c.err);
        } else {
            std::printf("result %s max %s\n", RectText(c.result.result_rect).c_str(),
                        RectText(c.result.max_result_rect).c_str());
        }
    }
}

int RunPrerender(const PrerenderOptions& options) {
    host::Host h(options.plugin);
    // For example, --downsample 4 gives {1, 4}: a quarter of the resolution along each axis.
    h.in_data().downsample_x = {1, options.downsample};
    h.in_data().downsample_y = {1, options.downsample};
    h.smart_render().SetOwnLayer({options.width, options.height, std::nullopt});
    // A nonzero setup code is returned as is, before the pre-render and without a setdown.
    if (const int code = SetUpEffect(h, options.settings, options.layers); code != 0) {
        return code;
    }
    const host::PreRenderAnswer answer = host::SendPreRender(h);
    std::printf("Pre-render result: %d\n", answer.err);
    PrintCheckouts(h.smart_render().checkouts);
    for (const auto& bytes : h.smart_render().mix_ins) {
        std::printf("GuidMixInPtr: %zu bytes\n", bytes.size());
    }
    // An empty rectangle is an answer too: the effect has nothing to show.
    std::printf("result_rect: %s\n", RectText(answer.output.result_rect).c_str());
    std::printf("max_result_rect: %s\n", RectText(answer.output.max_result_rect).c_str());
    std::printf("flags: 0x%X\n", static_cast<unsigned>(answer.output.flags));
    if (h.out_data().return_msg[0] != '\0') {
        std::printf("return_msg: %s\n", PrintableText(h.out_data().return_msg).c_str());
    }
    h.Send(PF_Cmd_GLOBAL_SETDOWN);
    // Only PF_Err_NONE gives exit code 0; any other error gives 1.
    return answer.err == PF_Err_NONE ? 0 : 1;
}

}  // namespace

void AddPrerenderCommand(CLI::App& app) {
    // Shared so that the callback's copy keeps the parsed fields alive after this function
    // returns.
    auto options = std::make_shared<PrerenderOptions>();
    CLI::App* command = app.add_subcommand(
        "prerender", "run the smart pre-render for an input layer and print what it answers");
    AddPluginOption(*command, options->plugin);
    command->add_option("--width", options->width, "input layer width")
        ->required()
        ->transform(WholeNumber(1, kMaxSide));
    command->add_option("--height", options->height, "input layer height")
        ->required()
        ->transform(WholeNumber(1, kMaxSide));
    command->add_option("--downsample", options->downsample, "render at 1/N resolution")
        ->transform(WholeNumber(1, kMaxSide));
    AddSettingOptions(*command, options->settings, options->layers);
    command->callback([options] { std::exit(RunPrerender(*options)); });
}

}  // namespace tool

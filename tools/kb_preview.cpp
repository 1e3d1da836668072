// kb_preview: draws one catalogue symbol to a PNG, centred on the design
// stage over a grey checker, so art can be looked at without running the
// game.
//
//   kb_preview [--as-screen] <LinkageName> <out.png> [WxH] [frame]
//
// WxH is the picture size (default 700x525; any aspect shows the stage the
// way a screen of that shape does). frame sends the symbol to that frame
// first. A symbol larger than the visible stage is scaled down to fit;
// --as-screen instead puts it at stage (0, 0) unscaled, where the game
// shows a screen, to judge how it fills a screen of that size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/ShowAll.h"

namespace {

constexpr double kStageW = 700, kStageH = 525;
constexpr double kCell = 16;  // checker square, stage units
// Share of the visible area a symbol may cover before it is scaled down.
constexpr double kFitShare = 0.92;

int usage() {
    std::fprintf(stderr,
                 "usage: kb_preview [--as-screen] <LinkageName> <out.png> [WxH] [frame]\n"
                 "  draws a symbol of %s/catalogue centred on the 700 x 525 stage\n"
                 "  (--as-screen: at stage 0,0 and unscaled, as the game shows screens)\n",
                 KB_SOURCE_ASSETS_DIR);
    return 2;
}

bool parseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    char* end = nullptr;
    long pw = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + x) return false;
    long ph = std::strtol(s.c_str() + x + 1, &end, 10);
    if (*end != '\0' || pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

/// Two greys in squares over the whole visible area (stage coordinates).
std::shared_ptr<kb::Shape> checker(const kb::Rect& area) {
    auto s = std::make_shared<kb::Shape>();
    auto square = [](double x, double y, double w, double h, kb::Color c) {
        kb::Path p;
        p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        p.filled = true;
        p.fill = c;
        return p;
    };
    s->paths.push_back(square(area.x, area.y, area.width, area.height, {128, 128, 128, 255}));
    // Squares line up with stage (0, 0), so a symbol's position can be read off.
    long c0 = static_cast<long>(std::floor(area.x / kCell)), c1 = static_cast<long>(std::ceil(area.right() / kCell));
    long r0 = static_cast<long>(std::floor(area.y / kCell)), r1 = static_cast<long>(std::ceil(area.bottom() / kCell));
    for (long r = r0; r < r1; ++r)
        for (long c = c0; c < c1; ++c)
            if ((r + c) % 2 != 0) s->paths.push_back(square(c * kCell, r * kCell, kCell, kCell, {150, 150, 150, 255}));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool asScreen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--as-screen")
            asScreen = true;
        else if (a == "-h" || a == "--help")
            return usage();
        else
            args.push_back(a);
    }
    if (args.size() < 2 || args.size() > 4) return usage();
    const std::string linkage = args[0];
    const std::string out = args[1];
    int w = 700, h = 525;
    if (args.size() >= 3 && !parseSize(args[2], w, h)) {
        std::fprintf(stderr, "kb_preview: bad size '%s' (want WxH, e.g. 1280x720)\n", args[2].c_str());
        return 2;
    }
    int frame = 0;
    if (args.size() >= 4) {
        char* end = nullptr;
        long f = std::strtol(args[3].c_str(), &end, 10);
        if (*end != '\0' || f < 1) {
            std::fprintf(stderr, "kb_preview: bad frame '%s' (frames count from 1)\n", args[3].c_str());
            return 2;
        }
        frame = static_cast<int>(f);
    }

    kb::Catalogue catalogue;
    std::shared_ptr<kb::Clip> symbol;
    try {
        catalogue.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
        symbol = catalogue.createClip(linkage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kb_preview: %s\n", e.what());
        return 1;
    }
    if (frame > symbol->totalFrames()) {
        std::fprintf(stderr, "kb_preview: '%s' has %d frame(s), not %d\n", linkage.c_str(), symbol->totalFrames(),
                     frame);
        return 1;
    }
    if (frame > 0) symbol->gotoAndStop(frame);

    kb::ShowAll fit = kb::ShowAll::fit(w, h, kStageW, kStageH);
    kb::Point tl = fit.toStage({0, 0}), br = fit.toStage({double(w), double(h)});
    kb::Rect visible = kb::Rect::of(tl.x, tl.y, br.x - tl.x, br.y - tl.y);

    kb::Stage stage;
    stage.root().addChild(checker(visible));
    stage.root().addChild(symbol);

    kb::Rect b = symbol->getBounds(nullptr);
    double scale = 1;
    if (asScreen) {
        // Already where the game puts a screen.
    } else if (!b.empty && (b.width > visible.width * kFitShare || b.height > visible.height * kFitShare)) {
        scale = std::min(visible.width * kFitShare / std::max(b.width, 1e-9),
                         visible.height * kFitShare / std::max(b.height, 1e-9));
        symbol->scaleX = symbol->scaleY = scale;
        b = symbol->getBounds(nullptr);
    }
    if (asScreen) {
        // Left at (0, 0).
    } else if (!b.empty) {
        symbol->x += kStageW / 2 - (b.x + b.width / 2);
        symbol->y += kStageH / 2 - (b.y + b.height / 2);
    } else {
        symbol->x = kStageW / 2;
        symbol->y = kStageH / 2;
    }

    std::string error;
    if (!kb::renderStageToPng(stage, w, h, out, &error)) {
        std::fprintf(stderr, "kb_preview: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: frame %d of %d, bounds %.1f x %.1f, scale %.3g -> %s (%dx%d)\n", linkage.c_str(),
                symbol->currentFrame(), symbol->totalFrames(), b.width, b.height, scale, out.c_str(), w, h);
    return 0;
}

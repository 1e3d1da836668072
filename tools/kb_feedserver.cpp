// A local stand-in for the maker's web host, to see the promotion live: it
// serves the promotion feed at /reclm/mobilegames.xml, the pictures it lists
// (posters drawn from the game's own art when the server starts: PNG for the
// panel, JPEG for the mini ads), and answers the score report. Every request
// is printed as it arrives.
//
//   build/kb_feedserver [--port 8080] [--pictures DIR] [--missing-pictures]
//   build/krellbound --config docs/example-config.json
#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "platform/sdl/Renderer.h"

namespace fs = std::filesystem;

namespace {

// Draws a small set of advertising pictures, then serves them over HTTP together with an XML feed
// that lists them and a reply to score reports. Two fixed tables of Poster rows drive both halves:
// drawPoster turns a row into a picture file, and imageLine turns the same row into a feed entry.
// main reads the options, draws the pictures into a folder, loads them into a map keyed by file
// name and only then starts listening. The request handlers just read that map and the base
// address, so the map has to be complete before the server starts.
struct Poster {
    const char* file;
    const char* title;
    const char* scene;  ///< catalogue symbol drawn under the title
    double sceneScale;
    const char* link;
};

// The maker's other games, as the feed promotes them.
const Poster kPanel[] = {
    {"turret-town.png", "TURRET TOWN", "uiTurret", 2.4, "https://krellbound.example/games/turret-town"},
    {"sky-hauler.png", "SKY HAULER", "uiTruck", 1.2, "https://krellbound.example/games/sky-hauler"},
    {"crate-crash.png", "CRATE CRASH", "Box", 3.2, "https://krellbound.example/games/crate-crash"},
};
// The .jpg ending matters: drawPoster picks the file format from it, and the picture handler picks
// the content type.
const Poster kMini[] = {
    {"turret-town-mini.jpg", "TURRET TOWN", "uiTurret", 2.4, "https://krellbound.example/games/turret-town"},
    {"sky-hauler-mini.jpg", "SKY HAULER", "uiTruck", 1.2, "https://krellbound.example/games/sky-hauler"},
};

std::string readFile(const fs::path& path) {
    // Binary mode keeps the picture's bytes unchanged where text mode would translate line ends. A
    // file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Draws a poster on a fresh stage and writes it as PNG (or JPEG).
bool drawPoster(const kb::Catalogue& catalogue, const Poster& p, const fs::path& out, int w, int h) {
    kb::Stage stage;
    stage.root().addChild(catalogue.createClip("uiBackdropTitle"));
    auto scene = catalogue.createClip(p.scene);
    scene->scaleX = scene->scaleY = p.sceneScale;
    // The stage is 700 x 525 units, so x 350 is the middle, and the text boxes below, 700 wide and
    // centred, share that axis.
    scene->x = 350;
    scene->y = 430;
    stage.root().addChild(scene);
    auto title = std::make_shared<kb::TextField>();
    title->text = p.title;
    title->size = 84;
    title->boxWidth = 700;
    title->align = kb::TextAlign::Center;
    title->color = catalogue.color("title");
    title->outline = catalogue.color("outline");
    title->outlineWidth = 8;
    title->y = 60;
    stage.root().addChild(title);
    auto badge = std::make_shared<kb::TextField>();
    badge->text = "PLAY FREE!";
    badge->size = 40;
    badge->boxWidth = 700;
    badge->align = kb::TextAlign::Center;
    badge->outline = catalogue.color("outline");
    badge->outlineWidth = 5;
    badge->y = 180;
    stage.root().addChild(badge);

    const bool jpeg = out.extension() == ".jpg";
    // The renderer writes PNG, so a JPEG goes through a temporary file beside it:
    // turret-town-mini.jpg is first rendered as turret-town-mini.tmp.png, which is removed again
    // after the conversion.
    const fs::path png = jpeg ? fs::path(out).replace_extension(".tmp.png") : out;
    std::string error;
    if (!kb::renderStageToPng(stage, w, h, png.string(), &error)) {
        std::cerr << "kb_feedserver: " << out << ": " << error << "\n";
        return false;
    }
    if (!jpeg) return true;
    SDL_Surface* surface = IMG_Load(png.string().c_str());
    // The test of surface keeps a failed load from reaching the save; either failure leaves ok
    // false, and IMG_GetError tells why.
    const bool ok = surface && IMG_SaveJPG(surface, out.string().c_str(), 88) == 0;
    if (surface) SDL_FreeSurface(surface);
    fs::remove(png);
    if (!ok) std::cerr << "kb_feedserver: " << out << ": " << IMG_GetError() << "\n";
    return ok;
}

std::string imageLine(const std::string& base, const char* id, const Poster& p) {
    // The values go into the attributes unescaped, so a file name or link in the tables must
    // contain no quote, ampersand or angle bracket.
    return std::string("      <image ID=\"") + id + "\" URL=\"" + base + "/reclm/img/" + p.file + "\" LINK=\"" +
           p.link + "\"/>\n";
}

/// The feed: the same pictures for both device families; the game's own
/// entry (ID 112) is listed too and never shown.
std::string feed(const std::string& base) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mobilegames>\n";
    for (const char* device : {"android", "ios"}) {
        x << "  <ads>\n    <ad TYPE=\"" << device << "\" ACTIVE=\"true\">\n      <cat NAME=\"car-bike\">\n";
        x << "      <image ID=\"112\" URL=\"" << base << "/reclm/img/" << kPanel[1].file
          << "\" LINK=\"https://krellbound.example/\"/>\n";
        // IDs restart for each device, so android and ios list the same ones: 201 to 203 for the
        // panel, 301 and 302 for the mini ads.
        int id = 201;
        for (const auto& p : kPanel) x << imageLine(base, std::to_string(id++).c_str(), p);
        x << "      </cat>\n    </ad>\n  </ads>\n";
        x << "  <miniads>\n    <ad TYPE=\"" << device << "\" ACTIVE=\"true\" DELAY=\"3\">\n"
          << "      <cat NAME=\"car-bike\">\n";
        id = 301;
        for (const auto& p : kMini) x << imageLine(base, std::to_string(id++).c_str(), p);
        x << "      </cat>\n    </ad>\n  </miniads>\n";
    }
    x << "</mobilegames>\n";
    return x.str();
}

int usage() {
    std::cerr << "usage: kb_feedserver [--port N] [--pictures DIR] [--missing-pictures]\n"
                 "  serves the promotion feed, its pictures and the score report on 127.0.0.1\n"
                 "  (default port 8080; pictures are drawn into DIR, default a temporary folder;\n"
                 "  --missing-pictures answers 404 for every picture the feed lists)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8080;
    fs::path dir;
    bool missingPictures = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
            // atoi gives 0 for text that is no number, so this range check refuses that as well.
            if (port <= 0 || port > 65535) return usage();
        } else if (a == "--pictures" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--missing-pictures") {
            missingPictures = true;
        } else {
            return usage();
        }
    }
    // The port in the folder's name keeps servers on different ports from overwriting each other's
    // pictures.
    if (dir.empty()) dir = fs::temp_directory_path() / ("kb_feedserver-" + std::to_string(port));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "kb_feedserver: " << dir << ": " << ec.message() << "\n";
        return 1;
    }

    kb::Catalogue catalogue;
    catalogue.loadDirectory((fs::path(kb::assetsFolder()) / "catalogue").string());
    // Only pictures that were drawn get an entry; the others are answered with 404 although the
    // feed still lists them. The bytes stay in memory, so a change in the folder shows only after
    // a restart.
    std::map<std::string, std::string> pictures;
    // Both sizes, 900 x 675 here and 508 x 381 below, keep the stage's 4:3 shape, so the drawing
    // fills the picture without a border.
    for (const auto& p : kPanel)
        if (drawPoster(catalogue, p, dir / p.file, 900, 675)) pictures[p.file] = readFile(dir / p.file);
    for (const auto& p : kMini)
        if (drawPoster(catalogue, p, dir / p.file, 508, 381)) pictures[p.file] = readFile(dir / p.file);

    httplib::Server server;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Runs after the handler, so the status is final. Only the name of the first query parameter
    // is shown, not its value.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::cout << res.status << " " << req.method << " " << req.path
                  << (req.params.empty() ? "" : "?" + req.params.begin()->first) << std::endl;
    });
    server.Get("/reclm/mobilegames.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(feed(base), "application/xml");
    });
    // The pattern takes no slash, and the name is only looked up in the map, so the request does
    // not become a path on disk.
    server.Get(R"(/reclm/img/([a-z0-9.-]+))", [&](const httplib::Request& req, httplib::Response& res) {
        auto it = pictures.find(req.matches[1]);
        if (missingPictures || it == pictures.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, it->first.ends_with(".png") ? "image/png" : "image/jpeg");
    });
    server.Get(R"(/api/(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
        std::cout << "score report: game " << req.matches[1] << ", level " << req.get_param_value("level") << ", score "
                  << req.get_param_value("score") << std::endl;
        res.set_content("ok", "text/plain");
    });
    std::cout << "kb_feedserver: the feed is at " << base << "/reclm/mobilegames.xml (pictures in " << dir.string()
              << ")" << std::endl;
    // listen blocks for as long as the server runs, which is why the address is printed before it.
    // It returns false when the port cannot be bound.
    if (!server.listen("127.0.0.1", port)) {
        std::cerr << "kb_feedserver: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    return 0;
}

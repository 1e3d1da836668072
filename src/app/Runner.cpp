/*
 * Builds a run from its options and then carries it forward tick by tick. runGame wraps
 * runOrThrow, which reads the config and the input, loads the catalogue on another thread while
 * the platform starts, and then creates the stage, the game and a Runner. The Runner's step()
 * sends the platform's events and the scripted ones through the same deliver(), so both are noted
 * and recorded alike. Start-up failures travel to runGame as exceptions, while troubles during the
 * run gather in problems_ and decide the exit status. The platform, the stage and the output
 * streams belong to runOrThrow and are only borrowed by the Runner, so they must outlive it.
 */
#include "app/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include "app/HeadlessGame.h"
#include "app/InputScript.h"
#include "engine/Catalogue.h"
#include "engine/JsonRead.h"
#include "engine/TextFile.h"
#include "game/level/LevelStore.h"
#include "game/shell/Ghost.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPlatform.h"

namespace kb {
namespace fs = std::filesystem;

bool writeScreenshot(Stage& stage, ScreenSize size, const std::string& path, std::string* error) {
    return renderStageToPng(stage, size.width, size.height, path, error);
}

// --- Runner --------------------------------------------------------------------

Runner::Runner(HostPlatform& platform, Stage& stage) : platform_(platform), stage_(stage) {}

void Runner::setInput(std::vector<InputEvent> events) {
    // Has to be a stable sort: two events stamped with tick 12 keep the order they were given in,
    // so a press cannot change places with its release.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    input_ = std::move(events);
    nextInput_ = 0;
}

// A limit of 3 lets ticks 1, 2 and 3 run and is met once tick_ is 3; a limit of 0 runs nothing.
bool Runner::finished() const { return platform_.quitRequested() || (frameLimit_ && tick_ >= *frameLimit_); }

void Runner::problem(const std::string& what) {
    problems_.push_back(what);
    if (log_) *log_ << "krellbound: " << what << "\n";
}

bool Runner::deliver(const InputEvent& source) {
    InputEvent e = source;
    // The script's own stamp is replaced, so the listener and the recording get the tick on which
    // the event took effect, even when the script asked for an earlier one.
    e.frame = tick_;
    if (inputListener_) inputListener_(e);
    if (e.type == InputEvent::Type::Quit) {
        platform_.quit();
    } else if (e.type == InputEvent::Type::Resize) {
        platform_.resizeWindow({e.width, e.height});
        stage_.onResize.emit();
    } else {
        std::string why;
        if (!deliverToStage(stage_, e, &why)) {
            problem("frame " + std::to_string(tick_) + ": " + why);
            // Leaving here skips the recording below, so an event that could not be delivered is
            // not in the replay; the listener has already been told of it.
            return false;
        }
    }
    if (record_) {
        *record_ << formatInputEvent(e) << std::endl;  // flushed: a crash keeps the recording
        if (!*record_) {
            // A recording with holes is worse than none: stop and say so.
            problem(recordName_ + ": cannot be written");
            record_ = nullptr;
            platform_.quit();
        }
    }
    return true;
}

// The stage's frame runs first, so the trace line shows the state after it. The queues are emptied
// once per frame event; while the frame rate is 0 they keep what arrives for the next one.
void Runner::frameEvent() {
    stage_.frame(platform_.millis());

    if (!trace_) {
        // Nothing to write: only empty the platform's queues.
        platform_.sound().takeStarted();
        platform_.takeOpenedUrls();
        platform_.http().takeRequests();
        platform_.simulatedAds().takeCalls();
        return;
    }
    JsonObjectText line = traceSource_ ? traceSource_(firstTraceLine_) : JsonObjectText();
    line.add("frame", tick_);
    std::string sounds = "[";
    for (const auto& s : platform_.sound().takeStarted()) {
        JsonObjectText sound;
        sound.add("name", s.name);
        sound.add("volume", s.volume);
        sound.add("offset", s.offsetMs);
        // The text starts as a lone bracket, so a length above 1 means a sound has already been
        // written and a comma is due.
        if (sounds.size() > 1) sounds += ',';
        sound.appendTo(sounds);
    }
    sounds += ']';
    line.addText("sounds", std::move(sounds));
    std::string text;
    appendJsonArray(text, platform_.takeOpenedUrls());
    line.addText("urls", std::move(text));
    text.clear();
    appendJsonArray(text, platform_.http().takeRequests());
    line.addText("http", std::move(text));
    // The simulated ad network's calls, on the frames that have some.
    if (auto ads = platform_.simulatedAds().takeCalls(); !ads.empty()) {
        text.clear();
        appendJsonArray(text, ads);
        line.addText("ads", std::move(text));
    }
    text.clear();
    line.appendTo(text);
    text += '\n';
    *trace_ << text;
    firstTraceLine_ = false;
}

void Runner::takeScreenshots() {
    for (const auto& shot : screenshots_) {
        // Needs the exact tick, so a request for a tick the run never reaches is left for run() to
        // report.
        if (shot.frame != tick_) continue;
        std::string error;
        if (!writeScreenshot(stage_, platform_.outputSize(), shot.path, &error))
            problem("screenshot " + shot.path + ": " + error);
    }
}

bool Runner::step() {
    // Lets a caller go on calling step() after the end without moving the tick or delivering
    // anything.
    if (finished()) return false;
    ++tick_;
    platform_.setTick(tick_);

    // The results of deliver() are ignored here: a failed delivery is already in the problems, and
    // the tick goes on.
    for (const auto& e : platform_.pump()) deliver(e);
    while (nextInput_ < input_.size() && input_[nextInput_].frame <= tick_) deliver(input_[nextInput_++]);

    if (platform_.frameRate() > 0) frameEvent();
    // The two draw signals are sent on each tick, even when nothing is presented; due screenshots
    // are taken between them.
    stage_.onBeforeDraw.emit();
    if (platform_.rendersEveryTick()) platform_.present(stage_);
    takeScreenshots();
    stage_.onAfterDraw.emit();
    return !finished();
}

// step() returns false on the last tick itself, so no pacing follows it. Screenshots still ahead
// of the final tick are then reported as problems, which makes the exit status 1.
void Runner::run() {
    while (step()) platform_.pace();
    for (const auto& shot : screenshots_)
        if (shot.frame > tick_)
            problem("screenshot " + shot.path + ": the run ended at frame " + std::to_string(tick_) +
                    ", before frame " + std::to_string(shot.frame));
}

// With the last event at tick 120 and a screenshot at tick 300 the result is 300 + 900 = 1200;
// with neither it is 900.
int64_t headlessLastTick(const std::vector<InputEvent>& input, const std::vector<ScreenshotRequest>& shots) {
    int64_t last = 0;
    for (const auto& e : input) last = std::max(last, e.frame);
    for (const auto& s : shots) last = std::max(last, s.frame);
    return last + kHeadlessTailTicks;
}

// --- start-up ------------------------------------------------------------------

namespace {

/// A start-up problem; runGame prints it as "krellbound: <message>".
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No path gives an empty object, so callers can look keys up without asking whether there was a
// config.
nlohmann::json readConfig(const std::string& path) {
    if (path.empty()) return nlohmann::json::object();
    std::string text, error;
    if (!readTextFile(path, text, error)) throw StartupError(path + ": " + error);
    // The same limits as every other JSON file the game reads: the config is
    // copied and walked at start-up, and one nested thousands deep would run
    // that out of stack.
    nlohmann::json config;
    try {
        config = parseJson(text, kMaxJsonDepth, /*rejectDuplicates=*/false);
    } catch (const JsonTooDeep&) {
        throw StartupError(path + ": nested deeper than the limit of " + std::to_string(kMaxJsonDepth) + " levels");
    } catch (const nlohmann::json::exception&) {
        throw StartupError(path + ": not valid JSON");
    }
    if (!config.is_object()) throw StartupError(path + ": the config must be a JSON object");
    return config;
}

// Returns null for an empty path, which the Runner takes as "no output". An existing file is
// emptied as soon as it is opened.
std::unique_ptr<std::ofstream> openOutput(const std::string& path) {
    if (path.empty()) return nullptr;
    auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*out) throw StartupError(path + ": cannot be written");
    return out;
}

std::unique_ptr<HostPlatform> makePlatform(const Options& o, PlatformOptions popts) {
    const std::optional<std::string> folder = progressFolder(o);
    // An absent folder and an empty one both become "" here, so the window's platform is told
    // apart by the separate !folder argument that it should use the per-user folder.
    popts.dataDir = folder.value_or("");
    if (o.headless) return std::make_unique<HeadlessPlatform>(std::move(popts));
    std::string error;
    auto platform = SdlPlatform::create(std::move(popts), !folder, &error);
    if (!platform) throw StartupError("cannot open a window: " + error);
    return platform;
}

int runOrThrow(const Options& o) {
    PlatformOptions popts;
    if (o.screenWidth) popts.screen = {*o.screenWidth, *o.screenHeight};
    if (!o.assetsDir.empty()) popts.fontsDir = (fs::path(o.assetsDir) / "fonts").string();
    popts.config = readConfig(o.configFile);

    std::vector<InputEvent> input;
    if (!o.inputFile.empty()) input = loadInputScript(o.inputFile);
    // A recording's seed is the run's, not an event to deliver.
    std::optional<uint64_t> recordedSeed;
    std::erase_if(input, [&recordedSeed](const InputEvent& e) {
        if (e.type != InputEvent::Type::Seed) return false;
        recordedSeed = e.seed;
        return true;
    });
    // Settled once and used for both the platform and the recording's first line, so the two
    // cannot differ.
    const uint64_t seed =
        runSeed(o, recordedSeed, static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    popts.seed = seed;
    std::shared_ptr<GhostRun> ghostRun;
    if (!o.ghostFile.empty()) {
        ghostRun = std::make_shared<GhostRun>();
        ghostRun->source = o.ghostFile;
        // Played as --input plays it, with this run's --level.
        ghostRun->startLevel = o.levelFile.empty() ? o.level.value_or(0) : static_cast<int>(o.level.value_or(1));
        ghostRun->events = loadInputScript(o.ghostFile);
    }

    // Only the levels the game offers can be started, from a level file too.
    if (o.level && (*o.level < 1 || *o.level > Main::kOfferedLevels))
        throw StartupError("there is no level " + std::to_string(*o.level));
    // A level file takes the place of the level of its number (--level, else 1).
    const unsigned fileLevel = o.levelFile.empty() ? 0 : static_cast<unsigned>(o.level.value_or(1));
    // The catalogue and the levels load while the window and its renderer
    // come up; nothing of either touches the other.
    std::future<std::unique_ptr<GameData>> loading = std::async(std::launch::async, [&o, fileLevel] {
        return GameData::load(assetsFolder(o.assetsDir), fileLevel, o.levelFile);
    });

    GameSettings settings;
    settings.device = o.device;
    // Copied rather than moved, because popts.config is still read for the online settings and by
    // the platform.
    settings.config = popts.config;
    settings.ghostRun = ghostRun;
    settings.report = [](const std::string& message) { std::cerr << "krellbound: " << message << "\n"; };
    try {
        settings.online = OnlineConfig::fromJson(popts.config);
    } catch (const ConfigError& e) {
        throw StartupError(o.configFile + ": " + e.what());
    }
    // popts is moved from here on; whatever else needs the config must have taken it by now.
    auto platform = makePlatform(o, std::move(popts));
    // Waits for the loader and rethrows here whatever it threw. On an earlier exception the
    // future's destructor waits for the thread, which still refers to `o`.
    const std::unique_ptr<GameData> data = loading.get();
    Catalogue& catalogue = data->catalogue;
    LevelStore& levels = data->levels;
    if (!o.levelFile.empty()) {
        settings.startLevel = static_cast<int>(fileLevel);
    } else if (o.level) {
        if (!levels.hasLevel(static_cast<unsigned>(*o.level)))
            throw StartupError("there is no level " + std::to_string(*o.level));
        settings.startLevel = *o.level;
    }
    // Opened after the catalogue and the levels have loaded, so a failure in those does not empty
    // an earlier trace or recording.
    auto trace = openOutput(o.traceFile);
    auto record = openOutput(o.recordFile);
    if (record) {
        // First the seed, so that a run recorded in a window replays headless.
        InputEvent seedLine;
        seedLine.frame = 1;
        seedLine.type = InputEvent::Type::Seed;
        seedLine.seed = seed;
        *record << formatInputEvent(seedLine) << std::endl;
    }

    if (o.virtualPad) {
        // The pad events go to SDL's virtual controller, which hands them
        // back as a real controller's; everything else is delivered as usual.
        std::vector<InputEvent> pad, rest;
        // Both lists keep the order of the script.
        for (auto& e : input) (isPadEvent(e.type) ? pad : rest).push_back(std::move(e));
        input = std::move(rest);
        std::string error;
        auto* window = dynamic_cast<SdlPlatform*>(platform.get());
        if (!window || !window->playOnVirtualPad(std::move(pad), &error))
            throw StartupError("no virtual game controller: " + error);
    }
    // A phone's package carries the synthesised sounds beside the catalogue.
    platform->setSoundLibrary(soundLibrary(catalogue, soundsFolder(o.assetsDir)));

    Stage stage;
    auto game = Main::create(stage, *platform, catalogue, levels, settings);

    Runner runner(*platform, stage);
    runner.setLog(&std::cerr);
    game->traceContacts = o.traceDetail;
    game->traceStores = trace != nullptr;
    // The callback refers to `game`, which is declared before the runner and so is destroyed after
    // it.
    runner.setTraceSource([&game, detail = o.traceDetail](bool first) {
        JsonObjectText line = game->traceState(first);
        if (detail) line.addText("detail", game->traceDetail());
        return line;
    });
    std::optional<int64_t> frames = o.frames;
    if (o.headless && !frames) {
        // Nothing paces a headless run and no one closes its window: without
        // a limit it would write its trace until the disk is full.
        frames = headlessLastTick(input, o.screenshots);
        std::cerr << "krellbound: no --frames: this headless run stops after tick " << *frames << ", "
                  << kHeadlessTailTicks / 30 << " s past its last input event or screenshot\n";
    }
    runner.setInputListener([&game](const InputEvent& e) { game->noteInput(e); });
    // Moves the events away, so the headless limit above has to be worked out before this.
    runner.setInput(std::move(input));
    runner.setTrace(trace.get());
    runner.setRecord(record.get(), o.recordFile);
    runner.setScreenshots(o.screenshots);
    runner.setFrameLimit(frames);
    runner.run();

    if (trace) {
        // A stream stays failed after a bad write, so one check after the flush covers the whole
        // run's trace.
        trace->flush();
        if (!*trace) throw StartupError(o.traceFile + ": could not be written");
    }
    // A run that reached its end still returns 1 if a click target was missing or a screenshot
    // failed.
    return runner.problems().empty() ? 0 : 1;
}

}  // namespace

int runGame(const Options& options) {
    try {
        return runOrThrow(options);
    } catch (const std::exception& e) {
        std::cerr << "krellbound: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kb

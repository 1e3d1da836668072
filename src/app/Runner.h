#pragma once
// The game loop shared by the window and the headless runs, and the start-up
// that builds a game from the command line.
//
// Each tick: the tick counter advances (the platform clock follows it); the
// platform's pump delivers HTTP replies, sound ends and the window's input;
// then the --input events stamped with this tick, in file order; then, unless
// the frame rate is 0, one frame event and one trace line; then the display
// is drawn (every tick in a window, headless only for a screenshot) and the
// screenshots due after this tick are written.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/Display.h"
#include "engine/JsonText.h"
#include "platform/InputEvent.h"
#include "platform/InputScript.h"
#include "platform/host/HostPlatform.h"

namespace kb {

class Runner {
public:
    /// The game's state for a trace line (Main::traceState).
    using TraceSource = std::function<JsonObjectText(bool firstLine)>;

    Runner(HostPlatform& platform, Stage& stage);

    void setTraceSource(TraceSource source) { traceSource_ = std::move(source); }
    /// Events to deliver, each before the frame event of its tick; kept in
    /// file order within a tick.
    void setInput(std::vector<InputEvent> events);
    /// Where trace lines go (nullptr: none). Without a trace the platform's
    /// queues of sounds, opened addresses and requests are still emptied.
    void setTrace(std::ostream* out) { trace_ = out; }
    /// Where delivered events are recorded (nullptr: nowhere); flushed per event.
    void setRecord(std::ostream* out, std::string name = "the recording") {
        record_ = out;
        recordName_ = std::move(name);
    }
    /// Told of every event about to be delivered, stamped with its tick
    /// (the game keeps the events of a level's run with it).
    void setInputListener(std::function<void(const InputEvent&)> listener) { inputListener_ = std::move(listener); }
    void setScreenshots(std::vector<ScreenshotRequest> shots) { screenshots_ = std::move(shots); }
    /// Stop after this many ticks (nullopt: only on quit).
    void setFrameLimit(std::optional<int64_t> frames) { frameLimit_ = frames; }

    /// Runs one tick; false once the run is over (frame limit or quit).
    bool step();
    /// Steps, pacing between ticks, until the run is over.
    void run();
    bool finished() const;
    int64_t tick() const { return tick_; }

    /// Delivers one event now, stamped with the current tick, and records it.
    /// Returns false when it could not be delivered (a click target not shown).
    bool deliver(const InputEvent& event);

    /// Problems met during the run (missing click targets, failed screenshots).
    const std::vector<std::string>& problems() const { return problems_; }
    /// Also write each problem to this stream as it happens.
    void setLog(std::ostream* log) { log_ = log; }

private:
    void frameEvent();
    void takeScreenshots();
    void problem(const std::string& what);

    HostPlatform& platform_;
    Stage& stage_;
    TraceSource traceSource_;
    std::vector<InputEvent> input_;
    size_t nextInput_ = 0;
    std::ostream* trace_ = nullptr;
    std::ostream* record_ = nullptr;
    std::string recordName_;
    std::ostream* log_ = nullptr;
    std::function<void(const InputEvent&)> inputListener_;
    std::vector<ScreenshotRequest> screenshots_;
    std::optional<int64_t> frameLimit_;
    int64_t tick_ = 0;
    bool firstTraceLine_ = true;
    std::vector<std::string> problems_;
};

/// Writes a PNG of the stage at `size`; false with `error` set on failure.
bool writeScreenshot(Stage& stage, ScreenSize size, const std::string& path, std::string* error);

/// How long a headless run without --frames goes on after its last input
/// event: 30 s of play, so that a replay plays out and the run still ends.
constexpr int64_t kHeadlessTailTicks = 900;

/// The tick a headless run without --frames stops after: kHeadlessTailTicks
/// past the last input event or screenshot, whichever comes later (past the
/// start with neither).
int64_t headlessLastTick(const std::vector<InputEvent>& input, const std::vector<ScreenshotRequest>& shots);

/// Builds the game from the options and runs it; returns the exit status
/// (0, or 1 after printing "krellbound: <message>" to stderr).
int runGame(const Options& options);

}  // namespace kb

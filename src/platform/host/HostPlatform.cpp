#include "platform/host/HostPlatform.h"

#include <cmath>
#include <iostream>

#include "platform/Links.h"
#include "platform/host/ImageDecode.h"
#include "platform/host/RecordingSoundPlayer.h"

namespace kb {

bool configFlag(const nlohmann::json& config, std::initializer_list<const char*> path) {
    const nlohmann::json* at = &config;
    for (const char* key : path) {
        if (!at->is_object()) return false;
        auto it = at->find(key);
        if (it == at->end()) return false;
        at = &*it;
    }
    return at->is_boolean() && at->get<bool>();
}

HostPlatform::HostPlatform(PlatformOptions options, std::unique_ptr<PollingHttp> http)
    : options_(std::move(options)),
      screen_(options_.screen),
      windowed_(options_.window),
      random_(options_.seed),
      http_(std::move(http)),
      ads_(SimulatedAdOptions{configFlag(options_.config, {"ads", "simulate"}),
                              configFlag(options_.config, {"ads", "fail"}),
                              configFlag(options_.config, {"ads", "leave"})}),
      keptFiles_(options_.dataDir) {
    if (options_.dataDir.empty()) return;
    std::string holder;
    dataLock_ = DataFolderLock::take(options_.dataDir, &holder);
    if (!dataLock_)
        std::cerr << "krellbound: " << options_.dataDir << " is in use by another running game"
                  << (holder.empty() ? "" : " (process " + holder + ")")
                  << "; this game's progress is kept in memory and not saved\n";
    // The other game's kept runs are read, never written over.
    keptFiles_.setReadOnly(dataFolderShared());
}

HostPlatform::~HostPlatform() = default;

ScreenSize HostPlatform::screenSize() const {
    if (!windowed_ || screen_.width <= 0 || screen_.height <= 0) return screen_;
    // Narrower than 4:3, the window's extra height is never the stage's.
    if (int64_t{screen_.width} * 3 < int64_t{screen_.height} * 4)
        return {screen_.width, static_cast<int>(int64_t{screen_.width} * 3 / 4)};
    return screen_;
}

void HostPlatform::resizeWindow(ScreenSize size) {
    windowed_ = true;
    screen_ = size;
}

double HostPlatform::random() {
    // The top 53 bits: every double in [0, 1) that the draw can give is equally likely.
    return std::ldexp(static_cast<double>(random_() >> 11), -53);
}

void HostPlatform::keepAwake(bool on) {
    keepAwake_ = on;
    applyKeepAwake(on);
}

Store& HostPlatform::store(const std::string& storeName) {
    auto& slot = stores_[storeName];
    if (!slot)
        slot = std::make_unique<FileStore>(options_.dataDir, storeName, FileStore::Reporter{},
                                           dataFolderShared() ? FileStore::Access::ReadOnly : FileStore::Access::Own);
    return *slot;
}

void HostPlatform::openUrl(const std::string& url) {
    // Addresses come from the promotion feed too: only web and store links
    // leave the game, and never through a shell.
    if (!isOpenableLink(url)) return;
    openedUrls_.push_back(url);
    applyOpenUrl(url);
}

std::shared_ptr<Image> HostPlatform::decodeImage(const std::string& bytes) { return decodeImageBytes(bytes); }

void HostPlatform::decodeImageLater(std::string bytes, std::function<void(std::shared_ptr<Image>)> done) {
    pictures_.submit(std::move(bytes), std::move(done));
}

namespace {

class QuietRecorder : public QuietSoundPlayer {
public:
    explicit QuietRecorder(std::function<int64_t()> clock) : recorder(std::move(clock)) {}
    std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) override {
        return recorder.play(name, offsetMs, loops, volume);
    }
    void stopAll() override { recorder.stopAll(); }
    std::vector<SoundStart> takeStarted() override { return recorder.takeStarted(); }
    void poll() override {
        recorder.poll();
        recorder.takeStarted();  // nobody reads them
    }
    RecordingSoundPlayer recorder;
};

}  // namespace

std::unique_ptr<QuietSoundPlayer> HostPlatform::quietSoundPlayer(std::function<int64_t()> clock) {
    auto player = std::make_unique<QuietRecorder>(std::move(clock));
    player->recorder.setLibrary(soundLibrary_);
    return player;
}

std::vector<InputEvent> HostPlatform::pump() {
    http_->poll();
    // After the replies, so that headless a picture is shown on the tick its
    // bytes arrived, as when it was decoded in the reply's handler.
    pictures_.deliver(waitsForPictures());
    soundPlayer().poll();
    ads_.tick(tick_);
    return {};
}

}  // namespace kb

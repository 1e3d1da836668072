#pragma once
// The mini ad: a small frame that screens carry in their art (`adHolder`
// receives the picture, `frame` is drawn round it). It shows the promotion
// feed's mini pictures, one at a time, changing every few seconds, and a
// touch opens the picture's link. It reads the pictures from the current
// promotion panel holder.
#include <memory>
#include <string>

#include "engine/Display.h"
#include "engine/Timer.h"

namespace kb {

class GameState;
class BigAdContainerHolder_43;

class _mobileSmallAd_49 {
public:
    /// Binds the logic to a mini ad clip that has just been shown, and runs
    /// its first showing (initAD).
    _mobileSmallAd_49(GameState& game, std::shared_ptr<Clip> view);
    ~_mobileSmallAd_49();
    _mobileSmallAd_49(const _mobileSmallAd_49&) = delete;
    _mobileSmallAd_49& operator=(const _mobileSmallAd_49&) = delete;

    std::unique_ptr<Timer> _timer;
    bool isInit = false;
    int _next = 0;
    std::string _textMiniAd;
    std::shared_ptr<Picture> newAD, lastAD;

    void initAD();
    void firstTime();
    void TimerListener();
    void SetImage(int i);
    void MiniAd_MouseClickHandler();
    /// The mini ad left the stage: it no longer changes or takes touches.
    void deleteG();

    /// Whether deleteG has run.
    bool gone() const { return gone_; }
    /// Whether it shows a picture now (its screen is up and it has one).
    bool showing() const;
    const std::shared_ptr<Clip>& view() const { return view_; }

    static constexpr double kWidth = 254, kHeight = 194;

private:
    BigAdContainerHolder_43* holder() const;
    std::shared_ptr<Container> adHolder() const;

    GameState& game_;
    std::shared_ptr<Clip> view_;
    bool gone_ = false;
    Connection removed_ = 0, click_ = 0, tick_ = 0;
};

/// The social-network button placed in screens' art: a touch opens the
/// maker's page.
class facebook_53 {
public:
    facebook_53(GameState& game, std::shared_ptr<Clip> view);
    ~facebook_53();
    facebook_53(const facebook_53&) = delete;
    facebook_53& operator=(const facebook_53&) = delete;

    void faceB();
    const std::shared_ptr<Clip>& view() const { return view_; }
    /// Its screen has gone: it no longer takes touches.
    bool gone() const { return gone_; }

private:
    void unwire();

    GameState& game_;
    std::shared_ptr<Clip> view_;
    bool gone_ = false;
    Connection click_ = 0, removed_ = 0;
};

}  // namespace kb

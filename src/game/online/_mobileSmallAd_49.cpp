#include "game/online/_mobileSmallAd_49.h"

#include <algorithm>

#include "game/online/BigAdContainerHolder_43.h"
#include "game/state/GameState.h"

namespace kb {

_mobileSmallAd_49::_mobileSmallAd_49(GameState& game, std::shared_ptr<Clip> view)
    : game_(game), view_(std::move(view)) {
    // The frame lies over the picture; touches go through it to the picture.
    if (auto f = view_->child<Container>("frame")) {
        f->mouseChildren = false;
        f->mouseEnabled = false;
    }
    initAD();
}

_mobileSmallAd_49::~_mobileSmallAd_49() { deleteG(); }

BigAdContainerHolder_43* _mobileSmallAd_49::holder() const { return game_.promotionPanel(); }

std::shared_ptr<Container> _mobileSmallAd_49::adHolder() const { return view_->child<Container>("adHolder"); }

void _mobileSmallAd_49::initAD() {
    // Watched from the start, not from the first picture: a mini ad whose
    // screen goes before the feed is ready must not tick on for the run.
    removed_ = view_->onRemovedFromStage.connect([this] { deleteG(); });
    if (auto a = view_->getChildByName("adHolder")) a->visible = false;
    if (auto f = view_->getChildByName("frame")) f->visible = false;
    BigAdContainerHolder_43* h = holder();
    if (!h || !h->mMiniAdsActive) return;  // hidden for as long as it exists
    if (h->mMiniAdsReady && h->_totalMiniAd > 0) {
        _next = h->randomNumber(0, h->_totalMiniAd - 1);
        firstTime();
        SetImage(_next);
    }
    // A missing or zero DELAY would ask for a timer without delay: one
    // second at least.
    const double delayMs = std::max(1, h->_delayMiniAds) * 1000.0;
    _timer = std::make_unique<Timer>(game_.stage(), delayMs);
    tick_ = _timer->onTimer.connect([this] { TimerListener(); });
    _timer->start();
}

void _mobileSmallAd_49::firstTime() {
    if (isInit) return;
    isInit = true;
    if (auto a = adHolder()) {
        a->buttonMode = true;
        a->mouseChildren = false;
        click_ = a->onClick.connect([this](DisplayObject&) { MiniAd_MouseClickHandler(); });
    }
}

void _mobileSmallAd_49::TimerListener() {
    BigAdContainerHolder_43* h = holder();
    if (gone_ || !h || !h->mMiniAdsReady || h->_totalMiniAd <= 1) return;
    _next += 1;
    if (_next >= h->_totalMiniAd) _next = 0;  // also when the list has shrunk below _next
    SetImage(_next);
}

void _mobileSmallAd_49::SetImage(int i) {
    BigAdContainerHolder_43* h = holder();
    auto a = adHolder();
    if (gone_ || !h || !a || i < 0 || i >= h->_totalMiniAd) return;
    firstTime();
    lastAD = newAD;
    newAD = std::make_shared<Picture>();
    newAD->name = "picture";
    newAD->image = i < static_cast<int>(h->_loadersMiniAd.size()) ? h->_loadersMiniAd[i] : nullptr;
    // Not a picture: nothing shows, but the whole frame takes the touch.
    newAD->blankWidth = kWidth;
    newAD->blankHeight = kHeight;
    a->addChild(newAD);
    if (lastAD) a->removeChild(*lastAD);
    a->visible = true;
    if (auto f = view_->getChildByName("frame")) f->visible = true;
    a->setWidth(kWidth);
    a->setHeight(kHeight);
    _textMiniAd = h->_imagesMiniAd[i].LINK;
}

bool _mobileSmallAd_49::showing() const {
    auto a = adHolder();
    return !gone_ && newAD && a && a->visible && view_->onStage();
}

void _mobileSmallAd_49::MiniAd_MouseClickHandler() {
    if (!_textMiniAd.empty()) game_.platform().openUrl(_textMiniAd);
}

void _mobileSmallAd_49::deleteG() {
    if (gone_) return;
    gone_ = true;
    view_->onRemovedFromStage.disconnect(removed_);
    if (auto a = adHolder()) a->onClick.disconnect(click_);
    if (_timer) {
        _timer->onTimer.disconnect(tick_);
        _timer->stop();
    }
    removed_ = click_ = tick_ = 0;
}

facebook_53::facebook_53(GameState& game, std::shared_ptr<Clip> view) : game_(game), view_(std::move(view)) {
    view_->buttonMode = true;
    view_->mouseChildren = false;
    click_ = view_->onClick.connect([this](DisplayObject&) { faceB(); });
    removed_ = view_->onRemovedFromStage.connect([this] { unwire(); });
}

facebook_53::~facebook_53() { unwire(); }

void facebook_53::unwire() {
    if (gone_) return;
    gone_ = true;
    view_->onClick.disconnect(click_);
    view_->onRemovedFromStage.disconnect(removed_);
}

void facebook_53::faceB() {
    const std::string& page = game_.settings().online.socialPage;
    if (!page.empty()) game_.platform().openUrl(page);
}

}  // namespace kb

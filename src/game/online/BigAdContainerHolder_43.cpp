/*
 * Fetches an advertisement feed, loads the pictures it selects and shows them one at a time in a
 * panel that slides in and out. A feed reply fills up to two pending selections, panel and mini,
 * whose pictures share one queue and one limit on requests in flight. Once every picture of a
 * selection has loaded or failed, the selection replaces the stored one as a whole; the panel then
 * picks a random picture and, the first time, wires up its buttons. Replies carry a request number
 * or a selection token, so late answers to something already replaced are dropped.
 */
#include "game/online/BigAdContainerHolder_43.h"

#include <algorithm>
#include <cmath>

#include "game/state/GameState.h"
#include "platform/PictureHeader.h"

namespace kb {

// The constructor cannot start the feed request itself: weak_from_this only works once a
// shared_ptr owns the object. lastAnswer seeds isOnline, which keeps that value until the first
// reply, or for good when no feed host is set.
std::shared_ptr<BigAdContainerHolder_43> BigAdContainerHolder_43::create(GameState& game, std::shared_ptr<Clip> view,
                                                                         bool lastAnswer) {
    std::shared_ptr<BigAdContainerHolder_43> holder(new BigAdContainerHolder_43(game, std::move(view)));
    holder->isOnline = lastAnswer;
    holder->initAD();
    return holder;
}

BigAdContainerHolder_43::BigAdContainerHolder_43(GameState& game, std::shared_ptr<Clip> view)
    : game_(game), view_(std::move(view)) {}

BigAdContainerHolder_43::~BigAdContainerHolder_43() { dispose(); }

// Also runs from the destructor, so it may run a second time after an explicit call. The click
// handlers capture a bare `this`, which is why they must be disconnected before the object goes.
void BigAdContainerHolder_43::dispose() {
    // Set first: from here on loadingFor finds nothing and startWaiting sends nothing, so replies
    // still under way only give back their place.
    disposed_ = true;
    panelLoading_.reset();
    miniLoading_.reset();
    waiting_.clear();
    slides_.clear();
    // mTween points into slides_, so it must be cleared along with the list.
    mTween = nullptr;
    if (auto ad = adArea()) ad->onClick.disconnect(adClick_);
    if (auto b = part("openBtn")) b->onClick.disconnect(openClick_);
    if (auto b = part("closeBtn")) b->onClick.disconnect(closeClick_);
    adClick_ = openClick_ = closeClick_ = 0;
}

std::shared_ptr<DisplayObject> BigAdContainerHolder_43::part(const std::string& name) const {
    return view_ ? view_->getChildByName(name) : nullptr;
}

// Null when the view, its "container" or the "ad" inside is absent; callers have to check.
std::shared_ptr<Container> BigAdContainerHolder_43::adArea() const {
    auto inner = std::dynamic_pointer_cast<Container>(part("container"));
    return inner ? inner->child<Container>("ad") : nullptr;
}

// Both ends are included, given a random() from 0 up to but not including 1. For 1000 to 9999 a
// draw of 0.5 gives floor(4500) + 1000 = 5500.
int BigAdContainerHolder_43::randomNumber(int low, int high) {
    return static_cast<int>(std::floor(game_.platform().random() * (1.0 + high - low))) + low;
}

// Only a path on the feed's own host gets the host put in front: "/a.png" does, while
// "//host/a.png" and full addresses pass through unchanged.
std::string BigAdContainerHolder_43::resolve(const std::string& url) const {
    if (!url.empty() && url[0] == '/' && (url.size() < 2 || url[1] != '/'))
        return game_.settings().online.feedHost + url;
    return url;
}

// --- the feed --------------------------------------------------------------------

void BigAdContainerHolder_43::initAD() {
    if (disposed_ || game_.settings().online.feedHost.empty()) return;
    // isOnline keeps its last answer until this request ends: a player who
    // is online is not locked out while the feed is asked again.
    const int request = ++requestSeq_;
    XML_URL = game_.settings().online.feedHost + "/reclm/mobilegames.xml?" + std::to_string(randomNumber(1000, 9999));
    std::weak_ptr<BigAdContainerHolder_43> self = weak_from_this();
    // The callback holds a weak pointer, so a pending request does not keep the holder alive, and
    // a reply after its end is ignored.
    game_.platform().http().get(XML_URL, [self, request](const HttpResponse& reply) {
        auto holder = self.lock();
        if (!holder) return;
        if (reply.ok)
            holder->Complete(request, reply);
        else
            holder->errorHandler(request, reply);
    });
}

void BigAdContainerHolder_43::errorHandler(int request, const HttpResponse&) {
    // Requests are numbered from 1 up. If request 2 answers first, answeredSeq_ is 2 and the later
    // reply to request 1 is dropped, whether it succeeded or failed.
    if (disposed_ || request <= answeredSeq_) return;  // a newer request has answered already
    answeredSeq_ = request;
    isOnline = false;
}

void BigAdContainerHolder_43::Complete(int request, const HttpResponse& reply) {
    if (disposed_ || request <= answeredSeq_) return;
    answeredSeq_ = request;
    // Any successful reply counts as online, even when its body turns out to be malformed just
    // below.
    isOnline = true;
    const GameState& g = game_;
    const FeedChoice choice = selectFromFeed(reply.body, g.TYPE_DEVICE, g.TYPE_CATEGORY, g.TRACK_ID);
    if (!choice.wellFormed) return;
    // Only the last match's selection is kept, so only its pictures are
    // loaded; an empty selection leaves what is on show in place.
    if (choice.panel && !choice.panel->empty()) {
        // The new token cuts off the replaced selection: replies to its requests no longer match
        // in loadingFor. The Loading must be in its slot before LoadImages, because the callbacks
        // read the token from there.
        panelLoading_ = Loading{++loadToken_, *choice.panel, {}, {}, 0};
        LoadImages();
    }
    if (choice.miniAdsActive) {
        mMiniAdsActive = true;
        _delayMiniAds = choice.miniAdsDelay;
    }
    if (choice.mini && !choice.mini->empty()) {
        miniLoading_ = Loading{++loadToken_, *choice.mini, {}, {}, 0};
        LoadMiniAdsImages();
    }
}

void BigAdContainerHolder_43::LoadImages() {
    if (panelLoading_) startLoads(*panelLoading_, false);
}

void BigAdContainerHolder_43::LoadMiniAdsImages() {
    if (miniLoading_) startLoads(*miniLoading_, true);
}

// Resets the selection's tallies and queues one request per picture. Panel and mini requests wait
// in the same queue, so only entries of the same kind are removed.
void BigAdContainerHolder_43::startLoads(Loading& loading, bool mini) {
    loading.counter = 0;
    loading.bytes = 0;
    loading.loaders.assign(loading.images.size(), nullptr);
    loading.loaded.assign(loading.images.size(), false);
    // The loads of the selection this one replaces that have not started
    // are of no use any more.
    std::erase_if(waiting_, [mini](const Waiting& w) { return w.mini == mini; });
    for (int i = 0; i < static_cast<int>(loading.images.size()); ++i)
        waiting_.push_back({mini, i, mini ? ImageMiniAdLoaded(i) : ImageLoaded(i)});
    startWaiting();
}

// Sends queued requests until the limit is reached. It has to be called again whenever a place
// comes free, or the rest of the queue would stay where it is.
void BigAdContainerHolder_43::startWaiting() {
    while (!disposed_ && inFlight_ < kMaxPictureRequests && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        const Loading* loading =
            next.mini ? (miniLoading_ ? &*miniLoading_ : nullptr) : (panelLoading_ ? &*panelLoading_ : nullptr);
        // An entry whose selection is gone is dropped without using up a place.
        if (!loading || next.i >= static_cast<int>(loading->images.size())) continue;
        // Counted before the request is made, so that the reply always has a place to give back.
        ++inFlight_;
        game_.platform().http().get(resolve(loading->images[next.i].URL), std::move(next.done));
    }
}

std::function<void(const HttpResponse&)> BigAdContainerHolder_43::ImageLoaded(int i) {
    std::weak_ptr<BigAdContainerHolder_43> self = weak_from_this();
    const int token = panelLoading_ ? panelLoading_->token : 0;
    return [self, token, i](const HttpResponse& reply) {
        if (auto holder = self.lock()) holder->pictureArrived(false, token, i, reply);
    };
}

std::function<void(const HttpResponse&)> BigAdContainerHolder_43::ImageMiniAdLoaded(int i) {
    std::weak_ptr<BigAdContainerHolder_43> self = weak_from_this();
    const int token = miniLoading_ ? miniLoading_->token : 0;
    return [self, token, i](const HttpResponse& reply) {
        if (auto holder = self.lock()) holder->pictureArrived(true, token, i, reply);
    };
}

// The pointer leads into the slot itself and is good only until that slot is reset or refilled, so
// callbacks look it up afresh by token rather than keep it.
BigAdContainerHolder_43::Loading* BigAdContainerHolder_43::loadingFor(bool mini, int token) {
    std::optional<Loading>& slot = mini ? miniLoading_ : panelLoading_;
    return !disposed_ && slot && slot->token == token ? &*slot : nullptr;
}

// Adds the decoded pictures of both stored selections to what the pending ones have decoded or
// reserved.
size_t BigAdContainerHolder_43::pictureBytes() const {
    size_t total = 0;
    for (const auto* list : {&_loaders, &_loadersMiniAd})
        for (const auto& image : *list)
            if (image) total += image->rgba.size();
    for (const auto* loading : {&panelLoading_, &miniLoading_})
        if (*loading) total += (*loading)->bytes;
    return total;
}

// Each reply ends in exactly one pictureDone call, at once or after decoding, unless the holder is
// gone by then.
void BigAdContainerHolder_43::pictureArrived(bool mini, int token, int i, const HttpResponse& reply) {
    Loading* loading = loadingFor(mini, token);
    // Only what fits the selection's budget is decoded, told from the header.
    std::optional<PictureHeader> header;
    size_t bytes = 0;
    if (loading && reply.ok && (header = readPictureHeader(reply.body))) {
        // Four bytes a pixel, so 300 by 250 reserves 300000 bytes. Widening to size_t before
        // multiplying keeps large dimensions from overflowing int.
        bytes = size_t{4} * static_cast<size_t>(header->width) * static_cast<size_t>(header->height);
        // A picture over budget is treated like a file that is no picture: it counts as loaded
        // without an image, so its link can still be used.
        if (loading->bytes + bytes > (mini ? kMiniBudget : kPanelBudget)) header.reset();
    }
    if (!header) {
        // Replies for a replaced selection come through here too; they took a place and must
        // return it before startWaiting looks for room.
        --inFlight_;
        pictureDone(mini, token, i, reply.ok, nullptr);
        startWaiting();
        return;
    }
    // Reserved before decoding, so pictures of the same selection arriving meanwhile are measured
    // against what is left.
    loading->bytes += bytes;
    std::weak_ptr<BigAdContainerHolder_43> self = weak_from_this();
    // The request's place stays taken until its picture is decoded.
    game_.platform().decodeImageLater(reply.body, [self, mini, token, i, bytes](std::shared_ptr<Image> image) {
        auto holder = self.lock();
        if (!holder) return;
        // Given back whether or not the selection still exists, or replaced selections would use
        // up the places for good.
        --holder->inFlight_;
        if (Loading* l = holder->loadingFor(mini, token)) {
            // The estimate from the header is swapped for the real decoded size, or for nothing
            // when decoding failed.
            l->bytes -= bytes;
            if (image) l->bytes += image->rgba.size();
        }
        holder->pictureDone(mini, token, i, true, std::move(image));
        holder->startWaiting();
    });
}

// Records one finished picture, and on the last one moves the selection from pending to stored.
void BigAdContainerHolder_43::pictureDone(bool mini, int token, int i, bool loaded,
                                          std::shared_ptr<const Image> image) {
    Loading* found = loadingFor(mini, token);
    // A load of a selection that a newer reply replaced is of no use.
    if (!found || i < 0 || i >= static_cast<int>(found->loaders.size())) return;
    Loading& loading = *found;
    // A failed load counts as completed too, or one bad picture would keep
    // the whole selection from ever showing; it is left out at the end.
    loading.loaded[i] = loaded;
    loading.loaders[i] = std::move(image);
    loading.counter += 1;
    if (mini) _counterMiniAd = loading.counter;
    if (loading.counter < static_cast<int>(loading.images.size())) return;

    std::optional<Loading>& slot = mini ? miniLoading_ : panelLoading_;
    // `loading` refers into the slot, so its contents are moved out before the reset; after that
    // the reference must not be used.
    Loading complete = std::move(loading);
    slot.reset();
    if (mini) {
        if (!takeLoaded(complete, _imagesMiniAd, _loadersMiniAd)) return;
        _totalMiniAd = static_cast<int>(_imagesMiniAd.size());
        _counterMiniAd = _totalMiniAd;
        mMiniAdsReady = true;
    } else {
        if (!takeLoaded(complete, _images, _loaders)) return;
        _total = static_cast<int>(_images.size());
        _counter = _total;
        // The pictures of the selection replaced go with it: the image area
        // shows the newly chosen one alone.
        if (auto ad = adArea())
            while (ad->numChildren() > 0) ad->removeChildAt(0);
        SetupImage();
    }
}

// Keeps the two lists index for index, and writes to them only on success. Of three entries where
// the second failed to load and the third is not a picture, the first and third are kept, the
// third with a null image.
bool BigAdContainerHolder_43::takeLoaded(Loading& complete, std::vector<FeedImage>& images,
                                         std::vector<std::shared_ptr<const Image>>& loaders) {
    std::vector<FeedImage> keptImages;
    std::vector<std::shared_ptr<const Image>> keptLoaders;
    bool anyPicture = false;
    for (size_t i = 0; i < complete.images.size(); ++i) {
        if (!complete.loaded[i]) continue;
        anyPicture = anyPicture || complete.loaders[i] != nullptr;
        keptImages.push_back(std::move(complete.images[i]));
        keptLoaders.push_back(std::move(complete.loaders[i]));
    }
    // Nothing to show: what is on show, if anything, stays.
    if (!anyPicture) return false;
    images = std::move(keptImages);
    loaders = std::move(keptLoaders);
    return true;
}

// --- the panel ---------------------------------------------------------------------

void BigAdContainerHolder_43::SetupImage() {
    // Runs for every new panel selection, but the click handler and the layout are set up only the
    // first time; repeating them would connect twice and shift the parts again.
    if (_total <= 0) return;
    _next = randomNumber(0, _total - 1);
    SetImage(_next);
    if (!isInit) {
        isInit = true;
        if (auto ad = adArea()) {
            ad->buttonMode = true;
            ad->mouseChildren = false;
            adClick_ = ad->onClick.connect([this](DisplayObject&) { MouseClickHandler(); });
        }
        initContainer();
    }
}

// Adds the picture without removing an earlier one; that is left to the callers. An index out of
// range changes nothing, so the previous link stays too.
void BigAdContainerHolder_43::SetImage(int i) {
    auto ad = adArea();
    if (!ad || i < 0 || i >= _total) return;
    auto picture = std::make_shared<Picture>();
    picture->name = "picture";
    picture->image = i < static_cast<int>(_loaders.size()) ? _loaders[i] : nullptr;
    // A file that is not a picture shows nothing, but its link can be
    // touched anywhere on the image area.
    picture->blankWidth = kImageWidth;
    picture->blankHeight = kImageHeight;
    ad->addChild(picture);
    ad->setWidth(kImageWidth);
    ad->setHeight(kImageHeight);
    _text = _images[i].LINK;
}

// Takes the old picture off first, then moves on by one, going round at the end: with three
// pictures, index 2 is followed by 0.
void BigAdContainerHolder_43::ChangeImage() {
    auto ad = adArea();
    if (ad && ad->numChildren() > 0) ad->removeChildAt(0);
    if (_total <= 0) return;
    _next += 1;
    if (_next >= _total) _next = 0;  // also when the list has shrunk below _next
    SetImage(_next);
}

void BigAdContainerHolder_43::MouseClickHandler() {
    if (!_text.empty()) game_.platform().openUrl(_text);
}

void BigAdContainerHolder_43::initContainer() {
    // This shift is relative, so it must happen once only; later changes of the offset go through
    // refit, which applies just the difference.
    for (const char* name : {"bg", "openBtn", "closeBtn"})
        if (auto p = part(name)) p->x -= game_.STAGEOFFSETTO0;
    view_->x = -game_.STAGEWIDTHScale;
    if (auto open = part("openBtn")) {
        open->visible = true;
        open->buttonMode = true;
        openClick_ = open->onClick.connect([this](DisplayObject&) { Open(); });
    }
    if (auto close = part("closeBtn")) {
        if (auto clip = std::dynamic_pointer_cast<Clip>(close)) clip->gotoAndStop(1);
        close->visible = false;
        close->buttonMode = true;
        closeClick_ = close->onClick.connect([this](DisplayObject&) { Close(); });
    }
}

// Takes the offset that the parts were last placed with. Going from 10 to 25 moves them by a
// further 15, which makes 25 in all.
void BigAdContainerHolder_43::refit(int oldOffset) {
    if (!isInit) return;  // initContainer has not placed anything yet
    for (const char* name : {"bg", "openBtn", "closeBtn"})
        if (auto p = part(name)) p->x -= game_.STAGEOFFSETTO0 - oldOffset;
    // A slide on its way ends where it was going, at once.
    for (auto& t : slides_) t->stop();
    slides_.clear();
    mTween = nullptr;
    auto close = part("closeBtn");
    // Open and Close switch closeBtn before the slide starts, so its visibility tells where the
    // panel was heading even in mid-slide.
    view_->x = close && close->visible ? 0 : -game_.STAGEWIDTHScale;
}

const char* BigAdContainerHolder_43::panelState() const {
    if (!isInit) return "none";
    for (const auto& t : slides_)
        if (!t->finished()) return "sliding";
    auto close = part("closeBtn");
    return close && close->visible ? "open" : "shut";
}

void BigAdContainerHolder_43::Open() {
    if (auto open = part("openBtn")) open->visible = false;
    if (auto close = part("closeBtn")) close->visible = true;
    slideTo(0);
}

// The picture is changed as the slide out begins, so the next opening shows the following one.
void BigAdContainerHolder_43::Close() {
    if (auto open = part("openBtn")) open->visible = true;
    if (auto close = part("closeBtn")) close->visible = false;
    slideTo(-game_.STAGEWIDTHScale);
    ChangeImage();
}

// Starts from the present position, so reversing in mid-slide does not jump. Finished slides are
// cleared here, which keeps the list short.
void BigAdContainerHolder_43::slideTo(double x) {
    // A slide still running goes on; the newer one, stepped after it, wins.
    std::erase_if(slides_, [](const std::unique_ptr<Tween>& t) { return t->finished(); });
    std::weak_ptr<Clip> target = view_;
    slides_.push_back(std::make_unique<Tween>(
        game_.stage(),
        [target](double v) {
            if (auto clip = target.lock()) clip->x = v;
        },
        view_->x, x, kSlideMs));
    mTween = slides_.back().get();
}

}  // namespace kb

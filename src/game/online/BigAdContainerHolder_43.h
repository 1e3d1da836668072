#pragma once
// The promotion panel: the holder `container` of the promotion container
// "mobileBigAd", with its background `bg`, the tab `openBtn` that opens it,
// the button `closeBtn` that closes it and the image area `container.ad`.
// It fetches the promotion feed, loads the pictures it selects for the panel
// and for the mini ads, and slides the panel in from the left and out again.
//
// Where the feed's replies could trip the panel up, it keeps to a safe form:
// - `isOnline` keeps the last answer while a new request is in flight;
// - a reply older than the newest one answered is dropped;
// - a selection is loaded apart and swapped in whole once every picture of
//   it has completed, so nothing indexes a list that is still loading;
// - a picture that fails to load counts as completed but is left out of the
//   selection; a file that loads but is not a picture (nor a PNG or JPEG
//   within the size limits and the budget below) stays in, shown as a blank
//   that takes touches over the whole image area; a selection with no
//   picture at all is not taken, so the panel and the mini ads never show
//   an empty frame;
// - a selection keeps at most kMaxFeedImages images, at most
//   kMaxPictureRequests pictures are asked for or decoding at once, and a
//   newer selection drops the loads of the one it replaces that have not
//   started yet;
// - pictures are decoded off the game thread, and each list's selection
//   keeps at most its budget of decoded pixels (kPanelBudget, kMiniBudget):
//   with one selection on show and one loading per list, the feed's pictures
//   take at most 2 x (24 + 8) = 64 MiB;
// - a new selection on show releases the pictures of the one it replaces,
//   in the image area too, which then holds only the picture on show.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "engine/Timer.h"
#include "game/online/PromotionFeed.h"
#include "platform/Platform.h"

namespace kb {

class GameState;

class BigAdContainerHolder_43 : public std::enable_shared_from_this<BigAdContainerHolder_43> {
public:
    /// Binds the logic to the holder clip (already on the stage), starts it
    /// as the holder's first showing does and sends the first feed request.
    /// `lastAnswer` carries the feed's last answer over from an earlier holder.
    static std::shared_ptr<BigAdContainerHolder_43> create(GameState& game, std::shared_ptr<Clip> view,
                                                           bool lastAnswer = false);
    ~BigAdContainerHolder_43();
    BigAdContainerHolder_43(const BigAdContainerHolder_43&) = delete;
    BigAdContainerHolder_43& operator=(const BigAdContainerHolder_43&) = delete;

    // --- fields, in the order the game knows them ---------------------------
    bool isOnline = false;  ///< the feed answered the newest request answered so far
    bool isInit = false;    ///< the panel's click, open and close handling is wired
    std::string XML_URL;    ///< the address of the latest feed request
    int _counter = 0;       ///< panel pictures completed (of the selection on show)
    int _next = 0;          ///< index of the panel image on show
    int _total = 0;         ///< panel images on show
    std::string _text;      ///< link of the panel image on show
    std::vector<FeedImage> _images;
    std::vector<std::shared_ptr<const Image>> _loaders;  ///< empty entry: not a picture
    int _counterMiniAd = 0;
    bool mMiniAdsActive = false;
    int _totalMiniAd = 0;
    std::vector<FeedImage> _imagesMiniAd;
    std::vector<std::shared_ptr<const Image>> _loadersMiniAd;
    bool mMiniAdsReady = false;
    int _delayMiniAds = 0;
    Tween* mTween = nullptr;  ///< the last slide started

    // --- methods ----------------------------------------------------------------
    /// Starts a feed request (also on every network change).
    void initAD();
    /// The reply and the failure of feed request number `request`.
    void Complete(int request, const HttpResponse& reply);
    void errorHandler(int request, const HttpResponse& reply);
    /// Start the picture loads of the selection being loaded.
    void LoadImages();
    void LoadMiniAdsImages();
    /// The completion handler of picture i of the selection being loaded.
    std::function<void(const HttpResponse&)> ImageLoaded(int i);
    std::function<void(const HttpResponse&)> ImageMiniAdLoaded(int i);
    void SetupImage();
    void SetImage(int i);
    void ChangeImage();
    void MouseClickHandler();
    void initContainer();
    /// The visible screen now starts at STAGEOFFSETTO0 and is STAGEWIDTHScale
    /// wide, no longer at `oldOffset`: the panel and its tab stand where
    /// initContainer would have put them, open or closed as they were.
    void refit(int oldOffset);
    void Open();
    void Close();
    /// A whole number drawn uniformly from low to high inclusive.
    int randomNumber(int low, int high);

    /// Takes the holder out of service: subscriptions dropped, slides
    /// stopped, late replies ignored.
    void dispose();

    std::shared_ptr<Clip> view() const { return view_; }
    /// The image area that receives the panel's pictures.
    std::shared_ptr<Container> adArea() const;
    /// The feed requests sent so far, and the newest one whose answer was taken.
    int requestsSent() const { return requestSeq_; }
    int requestsAnswered() const { return answeredSeq_; }
    bool loadingPanel() const { return panelLoading_.has_value(); }
    /// Where the panel is: "none" (not set up yet), "shut", "sliding" or "open".
    const char* panelState() const;
    bool loadingMini() const { return miniLoading_.has_value(); }

    /// Picture requests in flight (asked for, or their bytes decoding) at most.
    static constexpr int kMaxPictureRequests = 4;
    /// Decoded bytes (RGBA) one selection of the panel, and of the mini ad,
    /// may hold; a picture past it is a failed picture.
    static constexpr size_t kPanelBudget = size_t{24} << 20;
    static constexpr size_t kMiniBudget = size_t{8} << 20;
    /// Picture requests in flight now, and waiting for a free place.
    int picturesInFlight() const { return inFlight_; }
    int picturesWaiting() const { return static_cast<int>(waiting_.size()); }
    /// Decoded bytes held by the pictures of the selections on show and loading.
    size_t pictureBytes() const;

    static constexpr double kSlideMs = 300;
    static constexpr double kImageWidth = 450, kImageHeight = 350;

private:
    BigAdContainerHolder_43(GameState& game, std::shared_ptr<Clip> view);

    /// A selection whose pictures are loading, kept apart from the one on show.
    struct Loading {
        int token = 0;
        std::vector<FeedImage> images;
        std::vector<std::shared_ptr<const Image>> loaders;
        std::vector<bool> loaded;  ///< the file arrived (a picture or not)
        int counter = 0;
        size_t bytes = 0;  ///< decoded bytes held or being decoded
    };
    /// Takes a completed selection's loaded entries into `images` and
    /// `loaders`; false, leaving both alone, when none of them is a picture.
    static bool takeLoaded(Loading& complete, std::vector<FeedImage>& images,
                           std::vector<std::shared_ptr<const Image>>& loaders);
    /// One picture waiting for a place among the requests in flight.
    struct Waiting {
        bool mini = false;
        int i = 0;
        std::function<void(const HttpResponse&)> done;
    };
    /// Queues the loads of `loading` and starts as many as may run.
    void startLoads(Loading& loading, bool mini);
    /// Starts waiting loads while fewer than kMaxPictureRequests run.
    void startWaiting();
    /// The picture's bytes arrived: within the budget, they go to be decoded.
    void pictureArrived(bool mini, int token, int i, const HttpResponse& reply);
    /// Picture i is done: `loaded` when its file arrived, `image` when that
    /// was a picture.
    void pictureDone(bool mini, int token, int i, bool loaded, std::shared_ptr<const Image> image);
    /// The selection still loading that `token` names, or nullptr.
    Loading* loadingFor(bool mini, int token);
    /// An address from the feed, made absolute against the feed host.
    std::string resolve(const std::string& url) const;
    void slideTo(double x);
    std::shared_ptr<DisplayObject> part(const std::string& name) const;

    GameState& game_;
    std::shared_ptr<Clip> view_;
    bool disposed_ = false;
    int requestSeq_ = 0;   ///< feed requests sent
    int answeredSeq_ = 0;  ///< the newest request whose answer was taken
    int loadToken_ = 0;
    std::optional<Loading> panelLoading_, miniLoading_;
    std::deque<Waiting> waiting_;
    int inFlight_ = 0;
    std::vector<std::unique_ptr<Tween>> slides_;
    Connection adClick_ = 0, openClick_ = 0, closeClick_ = 0;
};

}  // namespace kb

// The promotion panel against a real feed server: the feed request, the
// picture loads, the panel's slides, and the no-internet gate.
#include <gtest/gtest.h>

#include "promotion_fixture.h"

namespace kb {
namespace {

using testing::Img;
using testing::feedXml;

class PanelTest : public testing::PromotionGame {};

TEST_F(PanelTest, LoadedPicturesSetThePanelUpShutWithItsTabShowing) {
    server.serve(kFeed, feedXml(pictures(3)), "application/xml");
    start();
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    EXPECT_TRUE(holder().isOnline);
    EXPECT_EQ(holder()._total, 3);
    EXPECT_EQ(holder().view()->x, -933);
    EXPECT_TRUE(holderPart("openBtn")->visible);
    EXPECT_FALSE(holderPart("closeBtn")->visible);
    EXPECT_EQ(holder().adArea()->numChildren(), 1);
}

}  // namespace
}  // namespace kb

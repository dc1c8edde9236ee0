// The golden set (the main view ready and the sign-in panel, English and Russian, scale
// 1) drawn again and compared pixel for pixel with golden/, both as their PNG files hold
// them (the window's rounded corners are translucent, and straight alpha in the file
// does not give back every premultiplied value). After a deliberate change
// to the art, layout, views or drawing code, run scripts/update-goldens and look at the
// new pictures before committing them.
#include <gtest/gtest.h>

#include <string>

#include "render.h"
#include "support/temp_dir.h"
#include "ui/gfx/png.h"

namespace vxo::tools::screens {
namespace {

TEST(Golden, ScreensMatchTheCommittedPictures) {
  for (const Shot& shot : GoldenShots()) {
    const std::string path = std::string(VXO_SCREENS_GOLDEN_DIR) + "/" + FileName(shot);
    SCOPED_TRACE(path);
    auto frame = Render(shot);
    ASSERT_TRUE(frame.has_value()) << frame.error().Message();
    auto png = ui::gfx::EncodePNG(*frame);
    ASSERT_TRUE(png.has_value()) << png.error().Message();
    auto drawn = ui::gfx::DecodePNG(*png);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().Message();
    const std::string file = vxo::testing::ReadFile(path);
    ASSERT_FALSE(file.empty()) << "missing golden picture (scripts/update-goldens writes it)";
    auto golden = ui::gfx::DecodePNG(file);
    ASSERT_TRUE(golden.has_value()) << golden.error().Message();
    ASSERT_EQ(golden->Width(), drawn->Width());
    ASSERT_EQ(golden->Height(), drawn->Height());

    long differ = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < drawn->Height(); ++y) {
      for (int x = 0; x < drawn->Width(); ++x) {
        if (drawn->At(x, y) == golden->At(x, y)) continue;
        if (differ++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(differ, 0) << differ << " of " << drawn->Width() * drawn->Height()
                         << " pixels differ, the first at (" << firstX << ", " << firstY
                         << "); after a deliberate change run scripts/update-goldens and look at the pictures";
  }
}

}  // namespace
}  // namespace vxo::tools::screens

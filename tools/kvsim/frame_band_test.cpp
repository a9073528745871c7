/*
 * Checks the band by painting it into an in-memory image, changing that image as a capture might,
 * and decoding the result. The round trips cover field limits, odd widths and rescaling; the other
 * tests add noise, or damage the image so that decoding has to fail with a particular message.
 */
#include "tools/kvsim/frame_band.h"

#include <gtest/gtest.h>

#include <vector>

namespace stewdesk::kvsim {
namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgb;
  // Filled with grey 60, so an unpainted image has no contrast between the reference cells.
  Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 60) {}
  uint8_t* data() { return rgb.data(); }
  int stride() const { return width * 3; }
};

Image windowWith(const BandValue& v, int w = 1280, int h = 720) {
  Image img(w, h);
  RenderFrameBand(img.data(), w, h, img.stride(), v);
  return img;
}

// Nearest-neighbour scaling, as a recording at another size would give.
Image scaled(const Image& in, int w, int h) {
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = &in.rgb[(static_cast<size_t>(y * in.height / h) * static_cast<size_t>(in.width) +
                                  static_cast<size_t>(x * in.width / w)) * 3];
      std::copy_n(s, 3, &out.rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3]);
    }
  }
  return out;
}

TEST(FrameBand, DecodesWhatTheWindowDraws) {
  struct Case {
    BandValue v;
    int width, height;
    int scaleW, scaleH;  // 0: unscaled
  };
  // The all-ones case gives the largest check count, 40. At 854 pixels wide the cells are 17 or 18
  // pixels, so their edges no longer fall evenly.
  const Case cases[] = {
      {{0, 0, 0}, 1280, 720, 0, 0},
      {{1, 1, 1}, 640, 360, 0, 0},
      {{70000, 12, 8}, 1280, 720, 854, 480},
      {{(1 << 24) - 1, 255, 255}, 1280, 720, 0, 0},
      {{123456, 63, 3}, 1920, 1080, 1280, 720},
      {{4242, 5, 2}, 333, 200, 0, 0},  // width not a multiple of 48
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.v.frame << " at " << c.width << "x" << c.height);
    Image img = windowWith(c.v, c.width, c.height);
    if (c.scaleW > 0) img = scaled(img, c.scaleW, c.scaleH);
    auto got = DecodeFrameBand(img.data(), img.width, img.height, img.stride());
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->frame, c.v.frame);
    EXPECT_EQ(got->carIdx, c.v.carIdx);
    EXPECT_EQ(got->camGroup, c.v.camGroup);
  }
}

TEST(FrameBand, SurvivesNoiseAndDimmedLevels) {
  Image img = windowWith({98765, 4, 6}, 960, 540);
  for (size_t i = 0; i < img.rgb.size(); ++i) {
    int v = img.rgb[i] > 128 ? 200 : 45;  // compressed levels
    // Adds -20..20, which leaves white at 180..220 and black at 25..65. Averaging over a cell
    // brings both back near 200 and 45, far enough apart for the contrast test.
    v += static_cast<int>(i * 2654435761u % 41) - 20;
    img.rgb[i] = static_cast<uint8_t>(v);
  }
  auto got = DecodeFrameBand(img.data(), img.width, img.height, img.stride());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->frame, 98765);
}

TEST(FrameBand, RejectsImagesWithoutAValidBand) {
  Image flat(640, 360);
  EXPECT_EQ(DecodeFrameBand(flat.data(), 640, 360, flat.stride()).error().message,
            "no frame band: reference cells lack contrast");
  Image tiny(50, 3);
  EXPECT_EQ(DecodeFrameBand(tiny.data(), 50, 3, tiny.stride()).error().message, "no frame band: image too small");

  // One frame bit flipped (a torn capture): the check count disagrees.
  Image torn = windowWith({1000, 1, 1}, 480, 270);
  // Cell 10 is bit 15 of the frame number, which is 0 in 1000. Inverting it turns 8 ones into 9
  // while the check cells still say 8.
  int x0 = BandCellLeft(10, 480), x1 = BandCellLeft(11, 480);
  for (int y = 0; y < BandCellHeight(480); ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t* px = &torn.rgb[(static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 3];
      std::fill_n(px, 3, static_cast<uint8_t>(255 - px[0]));
    }
  }
  auto got = DecodeFrameBand(torn.data(), 480, 270, torn.stride());
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message.starts_with("no frame band: check count")) << got.error().message;
}

}  // namespace
}  // namespace stewdesk::kvsim

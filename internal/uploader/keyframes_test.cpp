#include "internal/uploader/keyframes.h"

#include <gtest/gtest.h>

#include "internal/base/base64.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::uploader {
namespace {

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Image img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  return img;
}

std::string decodeBase64(const std::string& s) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -8;
  for (char c : s) {
    if (c == '=') break;
    val = (val << 6) + static_cast<int>(chars.find(c));
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

TEST(Keyframes, NamesGroupsAndRoundRobin) {
  EXPECT_TRUE(isKeyframeImageName("A.PNG"));
  EXPECT_TRUE(isKeyframeImageName("b.Jpeg"));
  EXPECT_FALSE(isKeyframeImageName("c.gif"));
  EXPECT_EQ(keyframeShotGroupKey("Shot_07_chase_2.jpg"), "shot_07");
  EXPECT_EQ(keyframeShotGroupKey("shot__x.jpg"), "shot__x.jpg");
  EXPECT_EQ(keyframeShotGroupKey("cover.png"), "cover.png");
  EXPECT_EQ(roundRobinKeyframeNames({"shot_01_a_1.jpg", "shot_01_a_2.jpg", "shot_02_b_1.jpg"}),
            (std::vector<std::string>{"shot_01_a_1.jpg", "shot_02_b_1.jpg", "shot_01_a_2.jpg"}));
  EXPECT_EQ(roundRobinKeyframeNames({"x.png"}), (std::vector<std::string>{"x.png"}));
}

TEST(Keyframes, DownscaleFormula) {
  Image three{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255}};
  Image one = downscaleImage(three, 1);
  ASSERT_EQ(one.width, 1);
  ASSERT_EQ(one.height, 1);
  EXPECT_EQ(one.rgba[0], 90);  // the centre sample of the row
  EXPECT_EQ(one.rgba[3], 255);
  // Both axes between source pixels: each result pixel mixes four sources
  // half and half, plus 0.5 before truncation.
  Image four{4, 2, {}};
  for (int v : {0, 101, 200, 250, 100, 201, 0, 50}) {
    uint8_t c = static_cast<uint8_t>(v);
    four.rgba.insert(four.rgba.end(), {c, c, c, 128});
  }
  Image two = downscaleImage(four, 2);
  ASSERT_EQ(two.width, 2);
  ASSERT_EQ(two.height, 1);
  EXPECT_EQ(two.rgba, (std::vector<uint8_t>{101, 101, 101, 255, 125, 125, 125, 255}));
  Image same = downscaleImage(three, 3);
  EXPECT_EQ(same.width, 3);
  Image big = downscaleImage(solid(1920, 1080, 10, 20, 30), 1280);
  EXPECT_EQ(big.width, 1280);
  EXPECT_EQ(big.height, 720);
  EXPECT_EQ(big.rgba[0], 10);
}

TEST(Keyframes, EncodingAndSelection) {
  testsupport::TempDir dir;
  auto jpeg = EncodeJPEG(solid(1920, 1080, 200, 30, 30), 90);
  ASSERT_TRUE(jpeg);
  testsupport::WriteTestFile(dir / "screenshots" / "shot_01_a_1.jpg", *jpeg);
  testsupport::WriteTestFile(dir / "screenshots" / "shot_01_a_2.jpg", *jpeg);
  testsupport::WriteTestFile(dir / "screenshots" / "shot_02_b_1.PNG", std::string(1000, 'z'));  // undecodable
  testsupport::WriteTestFile(dir / "screenshots" / "big.png", std::string(700000, 'z'));        // too big raw
  testsupport::WriteTestFile(dir / "screenshots" / "notes.txt", "x");

  auto uris = LoadKeyframesAsDataURIs(dir.str(), 6);
  ASSERT_EQ(uris.size(), 3u);
  const std::string prefix = "data:image/jpeg;base64,";
  ASSERT_TRUE(uris[0].starts_with(prefix));
  auto decoded = DecodeImage(decodeBase64(uris[0].substr(prefix.size())));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1280);
  EXPECT_EQ(decoded->height, 720);
  EXPECT_EQ(uris[1], "data:image/png;base64," + base::Base64Encode(std::string(1000, 'z')));
  EXPECT_TRUE(uris[2].starts_with(prefix));

  EXPECT_EQ(LoadKeyframesAsDataURIs(dir.str(), 1).size(), 1u);
  EXPECT_TRUE(LoadKeyframesAsDataURIs(dir.str(), 0).empty());
  EXPECT_TRUE(LoadKeyframesAsDataURIs((dir / "missing").string(), 6).empty());
  EXPECT_FALSE(encodeKeyframeDataURI("", "a.png"));
  EXPECT_EQ(*encodeKeyframeDataURI("abc", "A.JPG"), "data:image/jpeg;base64,YWJj");
}

TEST(Keyframes, TotalSizeCapSkipsAndGoesOn) {
  testsupport::TempDir dir;
  // Undecodable files of the largest size passed as they are: five fit in
  // the 4,800,000 characters, the sixth does not, the small one after does.
  for (int i = 1; i <= 6; ++i) {
    testsupport::WriteTestFile(dir / "screenshots" / ("a" + std::to_string(i) + ".png"),
                               std::string(kMaxKeyframeBytes, 'z'));
  }
  testsupport::WriteTestFile(dir / "screenshots" / "b.png", "small");
  auto uris = LoadKeyframesAsDataURIs(dir.str(), 10);
  ASSERT_EQ(uris.size(), 6u);
  EXPECT_EQ(uris.back(), "data:image/png;base64," + base::Base64Encode("small"));
  size_t total = 0;
  for (const auto& u : uris) total += u.size();
  EXPECT_LE(total, kMaxKeyframeDataChars);
}

}  // namespace
}  // namespace stewdesk::uploader

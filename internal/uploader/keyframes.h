// Still images for the advisory precheck: chosen round robin across shots,
// shrunk and re-encoded as JPEG so that the request stays small, and packed
// as data addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stewdesk::uploader {

inline constexpr size_t kMaxKeyframeBytes = 614400;        // one encoded image, before base64
inline constexpr size_t kMaxKeyframeDataChars = 4800000;   // all data addresses together

// An opaque or translucent 8-bit RGBA image, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, not premultiplied
};

// Still images of the package's "screenshots" folder as data addresses, at
// most maxCount of them and at most kMaxKeyframeDataChars characters in
// all. Never fails: unusable images are left out.
std::vector<std::string> LoadKeyframesAsDataURIs(const std::string& packageDir, int maxCount);

bool isKeyframeImageName(std::string_view name);
// "shot_07_chase_2.jpg" -> "shot_07"; any other name -> the name, lower-cased.
std::string keyframeShotGroupKey(std::string_view name);
// First image of every shot, then the second of every shot, and so on.
std::vector<std::string> roundRobinKeyframeNames(const std::vector<std::string>& names);
// A JPEG data address of the image shrunk to fit kMaxKeyframeBytes, or the
// bytes as they are when they do not decode and are small enough.
std::optional<std::string> encodeKeyframeDataURI(std::string_view bytes, std::string_view name);
// Bilinear shrink to the target width, keeping the aspect ratio.
Image downscaleImage(const Image& src, int targetWidth);

// Decoding and encoding helpers (JPEG or PNG in, JPEG out).
std::optional<Image> DecodeImage(std::string_view bytes);
std::optional<std::string> EncodeJPEG(const Image& img, int quality);

}  // namespace stewdesk::uploader

#include "internal/uploader/keyframes.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "internal/base/base64.h"
#include "internal/base/files.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"

namespace stewdesk::uploader {
namespace {

std::optional<Image> decodePNG(std::string_view bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  return out;
}

std::optional<Image> decodeJPEG(std::string_view bytes) {
  tjhandle h = tjInitDecompress();
  if (!h) return std::nullopt;
  int w = 0, hgt = 0, subsamp = 0, colorspace = 0;
  auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  std::optional<Image> result;
  if (tjDecompressHeader3(h, src, static_cast<unsigned long>(bytes.size()), &w, &hgt, &subsamp, &colorspace) == 0 &&
      w > 0 && hgt > 0) {
    Image out;
    out.width = w;
    out.height = hgt;
    out.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(hgt) * 4);
    if (tjDecompress2(h, src, static_cast<unsigned long>(bytes.size()), out.rgba.data(), w, 0, hgt, TJPF_RGBA, 0) ==
        0) {
      result = std::move(out);
    }
  }
  tjDestroy(h);
  return result;
}

}  // namespace

std::optional<Image> DecodeImage(std::string_view bytes) {
  if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0) {
    return decodePNG(bytes);
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8) {
    return decodeJPEG(bytes);
  }
  return std::nullopt;
}

std::optional<std::string> EncodeJPEG(const Image& img, int quality) {
  if (img.width <= 0 || img.height <= 0) return std::nullopt;
  tjhandle h = tjInitCompress();
  if (!h) return std::nullopt;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  std::optional<std::string> out;
  if (tjCompress2(h, img.rgba.data(), img.width, 0, img.height, TJPF_RGBA, &buf, &size, TJSAMP_420, quality, 0) ==
      0) {
    out = std::string(reinterpret_cast<char*>(buf), size);
  }
  if (buf) tjFree(buf);
  tjDestroy(h);
  return out;
}

Image downscaleImage(const Image& src, int T) {
  const int W = src.width, H = src.height;
  if (W <= 0 || H <= 0 || T <= 0 || T >= W) return src;
  const int Hn = std::max(1, static_cast<int>(static_cast<int64_t>(T) * H / W));
  Image out;
  out.width = T;
  out.height = Hn;
  out.rgba.resize(static_cast<size_t>(T) * static_cast<size_t>(Hn) * 4);
  const double ry = static_cast<double>(H) / Hn;
  const double rx = static_cast<double>(W) / T;
  auto px = [&](int x, int y, int c) {
    return static_cast<double>(src.rgba[(static_cast<size_t>(y) * W + x) * 4 + c]);
  };
  for (int i = 0; i < Hn; ++i) {
    double sy = std::max(0.0, (i + 0.5) * ry - 0.5);
    int y0 = std::min(static_cast<int>(std::floor(sy)), H - 1);
    int y1 = std::min(y0 + 1, H - 1);
    double fy = sy - y0;
    for (int j = 0; j < T; ++j) {
      double sx = std::max(0.0, (j + 0.5) * rx - 0.5);
      int x0 = std::min(static_cast<int>(std::floor(sx)), W - 1);
      int x1 = std::min(x0 + 1, W - 1);
      double fx = sx - x0;
      uint8_t* d = &out.rgba[(static_cast<size_t>(i) * T + j) * 4];
      for (int c = 0; c < 3; ++c) {
        double v = (px(x0, y0, c) * (1 - fx) + px(x1, y0, c) * fx) * (1 - fy) +
                   (px(x0, y1, c) * (1 - fx) + px(x1, y1, c) * fx) * fy + 0.5;
        int iv = static_cast<int>(v);  // truncation toward zero
        d[c] = static_cast<uint8_t>(std::clamp(iv, 0, 255));
      }
      d[3] = 255;
    }
  }
  return out;
}

bool isKeyframeImageName(std::string_view name) {
  std::string l = base::ToLowerASCII(name);
  return l.ends_with(".png") || l.ends_with(".jpg") || l.ends_with(".jpeg");
}

std::string keyframeShotGroupKey(std::string_view name) {
  std::string l = base::ToLowerASCII(name);
  if (l.starts_with("shot_")) {
    size_t second = 5;
    size_t end = l.find('_', second);
    std::string part = l.substr(second, end == std::string::npos ? std::string::npos : end - second);
    if (!part.empty()) return "shot_" + part;
  }
  return l;
}

std::vector<std::string> roundRobinKeyframeNames(const std::vector<std::string>& names) {
  if (names.size() < 2) return names;
  std::vector<std::string> keys;
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& n : names) {
    std::string k = keyframeShotGroupKey(n);
    auto [it, inserted] = groups.try_emplace(k);
    if (inserted) keys.push_back(k);
    it->second.push_back(n);
  }
  std::vector<std::string> out;
  out.reserve(names.size());
  for (size_t round = 0; out.size() < names.size(); ++round) {
    for (const auto& k : keys) {
      const auto& g = groups[k];
      if (round < g.size()) out.push_back(g[round]);
    }
  }
  return out;
}

std::optional<std::string> encodeKeyframeDataURI(std::string_view bytes, std::string_view name) {
  if (bytes.empty()) return std::nullopt;
  if (auto img = DecodeImage(bytes)) {
    static constexpr std::pair<int, int> kSteps[] = {{1280, 80}, {1280, 65}, {960, 65}, {640, 60}};
    for (auto [width, quality] : kSteps) {
      Image scaled = downscaleImage(*img, width);
      auto jpeg = EncodeJPEG(scaled, quality);
      if (jpeg && jpeg->size() <= kMaxKeyframeBytes) return "data:image/jpeg;base64," + base::Base64Encode(*jpeg);
    }
    return std::nullopt;
  }
  if (bytes.size() > kMaxKeyframeBytes) return std::nullopt;
  std::string l = base::ToLowerASCII(name);
  std::string mime = l.ends_with(".jpg") || l.ends_with(".jpeg") ? "image/jpeg" : "image/png";
  return "data:" + mime + ";base64," + base::Base64Encode(bytes);
}

std::vector<std::string> LoadKeyframesAsDataURIs(const std::string& packageDir, int maxCount) {
  std::vector<std::string> out;
  if (maxCount <= 0) return out;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = base::PathFromUTF8(packageDir) / "screenshots";
  std::vector<std::string> names;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    std::error_code typeErr;
    if (it->is_directory(typeErr)) continue;
    std::string name = base::PathToUTF8(it->path().filename());
    if (isKeyframeImageName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  size_t total = 0;
  for (const auto& name : roundRobinKeyframeNames(names)) {
    if (static_cast<int>(out.size()) >= maxCount) break;
    auto bytes = base::ReadFile(base::PathToUTF8(dir / base::PathFromUTF8(name)));
    if (!bytes) continue;
    auto uri = encodeKeyframeDataURI(*bytes, name);
    if (!uri) continue;
    if (total + uri->size() > kMaxKeyframeDataChars) continue;
    total += uri->size();
    out.push_back(std::move(*uri));
  }
  return out;
}

}  // namespace stewdesk::uploader

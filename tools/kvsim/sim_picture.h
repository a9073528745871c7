// What the stand-in simulator's window shows, as plain filled rectangles and
// one line of text, so each platform's window draws the same picture: the
// frame band (frame_band.h), the frame in large seven-segment digits and a
// line with the followed car, camera group and play speed.
#pragma once

#include <string>
#include <vector>

namespace stewdesk::kvsim {

struct WindowContent;

enum class PictureColor { Gray, Black, White, Amber };

struct PictureRect {
  PictureColor color;
  int x, y, w, h;
};

struct WindowPicture {
  std::vector<PictureRect> rects;  // in drawing order, the background first
  std::string line;
  int lineTop = 0;  // top of the text line's box
};

WindowPicture LayOutWindow(const WindowContent& c, int width, int height);

}  // namespace stewdesk::kvsim

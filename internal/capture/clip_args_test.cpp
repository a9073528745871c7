/*
 * Checks the argument list built for ffmpeg, as whole lists for each capture backend and through
 * single arguments for defaults, encoders and captions. Whole lists are put together with cat from
 * a shared head, the part under test and a shared encoder tail, so a changed option order fails as
 * well. Rectangles come from at, and filterChain pulls out the one argument that holds the
 * filters. No test starts ffmpeg.
 */
#include "internal/capture/clip_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "internal/base/quote.h"
#include "tools/testsupport/fake_client.h"

namespace stewdesk::capture {
namespace {

using testsupport::GoodWindow;

using Args = std::vector<std::string>;

// A literal copy of the scale filter in clip_args.cpp; a change there has to be repeated here.
const std::string kScale =
    "scale='min(1920,iw)':'min(1080,ih)':force_original_aspect_ratio=decrease:force_divisible_by=2";
const Args kHead = {"-y", "-hide_banner", "-loglevel", "error"};
// Ends with out.mp4, so it fits only calls that pass that output path.
const Args kX264Tail = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "24", "-maxrate", "4500k",
                        "-bufsize", "9000k", "-movflags", "+faststart", "out.mp4"};

Args cat(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes the window's position and size, then the monitor's; a monitor size of 0 stands for an
// unknown monitor. Other fields keep GoodWindow's values.
kvsdk::WindowRect at(int x, int y, int w, int h, int mx, int my, int mw, int mh) {
  kvsdk::WindowRect r = GoodWindow();
  r.X = x, r.Y = y, r.Width = w, r.Height = h;
  r.MonitorX = mx, r.MonitorY = my, r.MonitorWidth = mw, r.MonitorHeight = mh;
  return r;
}

TEST(ClipArgs, WholeListsPerBackend) {
  ::setenv("DISPLAY", ":99", 1);
  struct Case {
    const char* name;
    std::string backend;
    std::optional<kvsdk::WindowRect> rect;
    Args want;
  };
  // Sizes worked out: 1281x721 is rounded down to even, 1280x720. At -10,-4 a 1290x724 window
  // loses 10 columns and 4 rows on x11grab, leaving 1280x720 at 0,0, while gdigrab keeps
  // -1280,-100 as it is. The 300x200 window is too small to use, so no size or offset appears. The
  // empty backend in the first case stands for ddagrab.
  const Case cases[] = {
      {"ddagrab whole primary output", "",
       std::nullopt,
       cat({kHead, {"-f", "lavfi", "-i", "ddagrab=output_idx=0:framerate=60:draw_mouse=0", "-t", "6.00", "-vf",
                    "hwdownload,format=bgra," + kScale + ",format=yuv420p"},
            kX264Tail})},
      {"ddagrab crops relative to its monitor", "ddagrab", at(100, 50, 1280, 720, 0, 0, 1920, 1080),
       cat({kHead, {"-f", "lavfi", "-i", "ddagrab=output_idx=0:framerate=60:draw_mouse=0", "-t", "6.00", "-vf",
                    "hwdownload,format=bgra,crop=1280:720:100:50," + kScale + ",format=yuv420p"},
            kX264Tail})},
      {"ddagrab off the primary monitor falls back to gdigrab", "ddagrab",
       at(1920, 0, 1280, 720, 1920, 0, 1920, 1080),
       cat({kHead, {"-f", "gdigrab", "-framerate", "60", "-draw_mouse", "0", "-offset_x", "1920", "-offset_y", "0",
                    "-video_size", "1280x720", "-i", "desktop", "-t", "6.00", "-vf", kScale + ",format=yuv420p"},
            kX264Tail})},
      {"gdigrab without a rectangle records the virtual desktop", "gdigrab", std::nullopt,
       cat({kHead, {"-f", "gdigrab", "-framerate", "60", "-draw_mouse", "0", "-i", "desktop", "-t", "6.00", "-vf",
                    kScale + ",format=yuv420p"},
            kX264Tail})},
      {"gdigrab keeps negative desktop coordinates", "gdigrab", at(-1280, -100, 1281, 721, 0, 0, 0, 0),
       cat({kHead, {"-f", "gdigrab", "-framerate", "60", "-draw_mouse", "0", "-offset_x", "-1280", "-offset_y",
                    "-100", "-video_size", "1280x720", "-i", "desktop", "-t", "6.00", "-vf",
                    kScale + ",format=yuv420p"},
            kX264Tail})},
      {"x11grab grabs the window's rectangle of the display", "x11grab", at(100, 50, 1280, 720, 0, 0, 1920, 1080),
       cat({kHead, {"-f", "x11grab", "-framerate", "60", "-draw_mouse", "0", "-video_size", "1280x720", "-i",
                    ":99+100,50", "-t", "6.00", "-r", "60", "-vf", kScale + ",format=yuv420p"},
            kX264Tail})},
      {"x11grab clamps negative coordinates to the screen", "x11grab", at(-10, -4, 1290, 724, 0, 0, 0, 0),
       cat({kHead, {"-f", "x11grab", "-framerate", "60", "-draw_mouse", "0", "-video_size", "1280x720", "-i",
                    ":99+0,0", "-t", "6.00", "-r", "60", "-vf", kScale + ",format=yuv420p"},
            kX264Tail})},
      {"x11grab without a usable rectangle records the whole screen", "x11grab", at(0, 0, 300, 200, 0, 0, 0, 0),
       cat({kHead, {"-f", "x11grab", "-framerate", "60", "-draw_mouse", "0", "-i", ":99", "-t", "6.00", "-r", "60", "-vf",
                    kScale + ",format=yuv420p"},
            kX264Tail})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The duration 6 must print as 6.00, and a font without caption lines must add no drawtext
    // filter.
    EXPECT_EQ(BuildClipArgsWithCaption("out.mp4", c.backend, "auto", 60, c.rect, 6, {}, "/f.ttf"), c.want);
  }
}

TEST(ClipArgs, CropOffsetNeverNegativeAndDefaults) {
  // Window left of its monitor's origin: the crop starts at the monitor's edge.
  auto args = BuildClipArgsWithCaption("o.mp4", "ddagrab", "", 0, at(-50, 10, 1280, 720, 0, 0, 1920, 1080), 2.5, {}, "");
  EXPECT_THAT(args, testing::Contains("ddagrab=output_idx=0:framerate=30:draw_mouse=0"));
  EXPECT_THAT(args, testing::Contains("hwdownload,format=bgra,crop=1230:720:0:10," + kScale + ",format=yuv420p"));
  EXPECT_THAT(args, testing::Contains("2.50"));
}

TEST(ClipArgs, EncoderChoice) {
  auto nvenc = BuildClipArgsWithCaption("o.mp4", "gdigrab", "h264_nvenc", 30, std::nullopt, 1, {}, "");
  EXPECT_THAT(nvenc, testing::IsSupersetOf(Args{"h264_nvenc", "p4", "vbr", "26"}));
  EXPECT_THAT(nvenc, testing::Not(testing::Contains("libx264")));
  // An encoder name other than h264_nvenc falls back to libx264 with its own preset and quality.
  auto other = BuildClipArgsWithCaption("o.mp4", "gdigrab", "h264_amf", 30, std::nullopt, 1, {}, "");
  EXPECT_THAT(other, testing::IsSupersetOf(Args{"libx264", "veryfast", "24"}));
}

// Gives the argument after the first -vf, or an empty string when there is none; the i + 1 bound
// keeps a trailing -vf from reading past the end.
std::string filterChain(const Args& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-vf") return args[i + 1];
  }
  return "";
}

TEST(ClipArgs, Captions) {
  const std::string first =
      "drawtext=fontfile='C\\:/Windows/Fonts/segoeui.ttf':text='%s':x=16:y=16:fontsize=20:fontcolor=white:box=1:"
      "boxcolor=black@0.68:boxborderw=8";
  const std::string second =
      "drawtext=fontfile='C\\:/Windows/Fonts/segoeui.ttf':text='%s':x=16:y=50:fontsize=16:fontcolor=#e6edf3:box=1:"
      "boxcolor=black@0.62:boxborderw=6";
  // tmpl is taken by value, so the shared templates stay unchanged when %s is replaced.
  auto fill = [](std::string tmpl, const std::string& text) { return tmpl.replace(tmpl.find("%s"), 2, text); };
  const std::string font = "C:\\Windows\\Fonts\\segoeui.ttf";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string font;
    std::string want;
  };
  // want holds just the drawtext part, each filter with its trailing comma, so an empty want
  // leaves the scale followed directly by the format filter. A line of blanks is skipped and the
  // next one takes the first style, at y=16.
  const Case cases[] = {
      {"three lines draw two", {"Unsafe Rejoin", "Lap 3: T1", "third"}, font,
       fill(first, "Unsafe Rejoin") + "," + fill(second, "Lap 3\\: T1") + ","},
      {"an empty first line lets the second take its style", {" \t", "it's \xE2\x86\x92 here"}, font,
       fill(first, "its here") + ","},
      {"blank font draws nothing", {"Unsafe Rejoin"}, "  ", ""},
      {"no lines draws nothing", {}, font, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = BuildClipArgsWithCaption("o.mp4", "gdigrab", "", 30, std::nullopt, 6, c.lines, c.font);
    EXPECT_EQ(filterChain(args), kScale + "," + c.want + "format=yuv420p");
  }
}

}  // namespace
}  // namespace stewdesk::capture

// The SVG rasteriser: exact cases worked out by hand, and every test drawing
// against librsvg's rendering (rsvg-convert) at several scales.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/svg/Svg.h"
#include "tests/support/TestPaths.h"

using z4svg::RasterImage;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

RasterImage Render(const std::string& svg, double scale = 1.0) {
  RasterImage img;
  EXPECT_TRUE(z4svg::Rasterize(svg.c_str(), scale, img)) << svg;
  return img;
}

int Alpha(const RasterImage& img, int x, int y) { return img.rgba[(size_t(y) * img.width + x) * 4 + 3]; }
int Red(const RasterImage& img, int x, int y) { return img.rgba[(size_t(y) * img.width + x) * 4]; }

std::string Svg(const std::string& attrs, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + ">" + body + "</svg>";
}

}  // namespace

TEST(SvgSize, DrawingSizeTimesScaleTruncated) {
  struct Case {
    const char* attrs;
    double scale;
    int w, h;
  } cases[] = {
      {"width=\"24\" height=\"24\"", 0.75, 18, 18},
      {"width=\"24\" height=\"24\"", 1.0, 24, 24},
      {"viewBox=\"0 0 24 24\"", 0.75, 18, 18},  // size from the viewBox
      {"width=\"30\" height=\"10\"", 0.75, 22, 7},
      {"width=\"30px\" height=\"10px\" viewBox=\"0 0 3 1\"", 2.0, 60, 20},
      {"width=\"72pt\" height=\"1in\"", 1.0, 96, 96},
      {"width=\"25.4mm\" height=\"2.54cm\"", 0.5, 48, 48},
      {"width=\"50%\" height=\"100%\" viewBox=\"0 0 40 20\"", 1.0, 20, 20},
  };
  for (const Case& c : cases) {
    RasterImage img = Render(Svg(c.attrs, ""), c.scale);
    EXPECT_EQ(img.width, c.w) << c.attrs << " at " << c.scale;
    EXPECT_EQ(img.height, c.h) << c.attrs << " at " << c.scale;
    EXPECT_EQ(img.rgba.size(), size_t(c.w) * c.h * 4);
  }
  RasterImage none;
  EXPECT_FALSE(z4svg::Rasterize("<svg/>", 1.0, none));             // no size at all
  EXPECT_FALSE(z4svg::Rasterize("<html></html>", 1.0, none));      // no svg
  EXPECT_FALSE(z4svg::Rasterize("", 1.0, none));
  EXPECT_FALSE(z4svg::Rasterize(Svg("width=\"1\" height=\"1\"", "").c_str(), 0.5, none));  // no pixel
  int w = -1, h = -1;
  EXPECT_EQ(RasterizeSvg("not svg", w, h, 1.0), nullptr);
  uint8_t* buf = RasterizeSvg(Svg("width=\"24\" height=\"24\"", "").c_str(), w, h, 0.75);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(w, 18);
  EXPECT_EQ(h, 18);
  free(buf);
}

TEST(SvgFill, ExactCoverage) {
  // A square on whole pixels: full inside, empty outside, at scale 1 and 2.
  std::string square = Svg("width=\"8\" height=\"8\"", "<rect x=\"2\" y=\"3\" width=\"4\" height=\"2\" fill=\"#f00\"/>");
  for (double scale : {1.0, 2.0}) {
    RasterImage img = Render(square, scale);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        bool in = x >= 2 * scale && x < 6 * scale && y >= 3 * scale && y < 5 * scale;
        ASSERT_EQ(Alpha(img, x, y), in ? 255 : 0) << x << "," << y << " at " << scale;
        if (in) ASSERT_EQ(Red(img, x, y), 255);
      }
  }
  // A half-pixel edge.
  RasterImage half = Render(Svg("width=\"4\" height=\"2\"", "<rect x=\"0\" y=\"0\" width=\"1.5\" height=\"2\"/>"));
  EXPECT_EQ(Alpha(half, 0, 0), 255);
  EXPECT_NEAR(Alpha(half, 1, 0), 128, 1);
  EXPECT_EQ(Alpha(half, 2, 0), 0);
  // A viewBox with an offset: user (10,10)-(12,12) lands on pixels 4..7 at scale 2.
  RasterImage vb = Render(Svg("width=\"8\" height=\"8\" viewBox=\"8 8 8 8\"",
                              "<rect x=\"10\" y=\"10\" width=\"2\" height=\"2\"/>"),
                          2.0);
  EXPECT_EQ(Alpha(vb, 3, 4), 0);
  EXPECT_EQ(Alpha(vb, 4, 4), 255);
  EXPECT_EQ(Alpha(vb, 7, 7), 255);
  EXPECT_EQ(Alpha(vb, 8, 8), 0);
}

TEST(SvgFill, WindingRules) {
  // Two squares, the inner one drawn the same way round: nonzero fills the
  // hole, even-odd leaves it open; drawn the other way round both leave it open.
  const char* same = "M0 0h10v10h-10zM3 3h4v4h-4z";
  const char* reverse = "M0 0h10v10h-10zM3 3v4h4v-4z";
  struct Case {
    const char* d;
    const char* rule;
    int hole;
  } cases[] = {{same, "nonzero", 255}, {same, "evenodd", 0}, {reverse, "nonzero", 0}, {reverse, "evenodd", 0}};
  for (const Case& c : cases) {
    RasterImage img = Render(Svg("width=\"10\" height=\"10\"",
                                 std::string("<path fill-rule=\"") + c.rule + "\" d=\"" + c.d + "\"/>"));
    EXPECT_EQ(Alpha(img, 5, 5), c.hole) << c.d << " " << c.rule;
    EXPECT_EQ(Alpha(img, 1, 1), 255);
  }
}

TEST(SvgFill, PaintAndStructure) {
  struct Case {
    const char* body;
    int r, g, b, a;
  } cases[] = {
      {"<rect width=\"4\" height=\"4\"/>", 0, 0, 0, 255},  // default black
      {"<rect width=\"4\" height=\"4\" fill=\"#0f8\"/>", 0, 255, 136, 255},
      {"<rect width=\"4\" height=\"4\" fill=\"rgb(10,20,30)\"/>", 10, 20, 30, 255},
      {"<rect width=\"4\" height=\"4\" fill=\"LightSlateGray\"/>", 0x77, 0x88, 0x99, 255},
      {"<rect width=\"4\" height=\"4\" fill=\"white\" fill-opacity=\"0.5\"/>", 255, 255, 255, 128},
      {"<g opacity=\"0.5\"><rect width=\"4\" height=\"4\" fill=\"red\" opacity=\"0.5\"/></g>", 255, 0, 0, 64},
      {"<rect width=\"4\" height=\"4\" style=\"fill: blue; opacity: 50%\" fill=\"red\"/>", 0, 0, 255, 128},
      {"<g fill=\"#123456\"><g><rect width=\"4\" height=\"4\"/></g></g>", 0x12, 0x34, 0x56, 255},
      {"<g color=\"#ff0000\"><rect width=\"4\" height=\"4\" fill=\"currentColor\"/></g>", 255, 0, 0, 255},
      {"<rect width=\"4\" height=\"4\" fill=\"none\"/>", 0, 0, 0, 0},
      {"<defs><rect width=\"4\" height=\"4\"/></defs>", 0, 0, 0, 0},
      {"<metadata><x:y xmlns:x=\"u\"><rect width=\"4\" height=\"4\"/></x:y></metadata>", 0, 0, 0, 0},
      {"<!-- <rect width=\"4\" height=\"4\"/> --><desc>d</desc>", 0, 0, 0, 0},
      {"<rect width=\"4\" height=\"4\" fill=\"url(#g) #abc\"/>", 0xaa, 0xbb, 0xcc, 255},
      {"<g transform=\"translate(10 0)\"><rect width=\"4\" height=\"4\"/></g>", 0, 0, 0, 0},
      {"<g transform=\"translate(2 2) scale(-1)\"><rect width=\"4\" height=\"4\"/></g>", 0, 0, 0, 255},
  };
  for (const Case& c : cases) {
    RasterImage img = Render(Svg("width=\"4\" height=\"4\"", c.body));
    const uint8_t* p = &img.rgba[(1 * 4 + 1) * 4];
    EXPECT_NEAR(p[3], c.a, 1) << c.body;
    if (c.a) {
      EXPECT_NEAR(p[0], c.r, 1) << c.body;
      EXPECT_NEAR(p[1], c.g, 1) << c.body;
      EXPECT_NEAR(p[2], c.b, 1) << c.body;
    }
  }
}

TEST(SvgPath, ArcsAndNumberForms) {
  // A half-disc by an arc: r 4 around (4,4), the lower half (sweep 0 from left to right).
  RasterImage arc = Render(Svg("width=\"8\" height=\"8\"", "<path d=\"M0 4A4 4 0 0 0 8 4z\"/>"));
  EXPECT_EQ(Alpha(arc, 4, 2), 0);
  EXPECT_EQ(Alpha(arc, 4, 6), 255);
  // Radii too small are scaled up: the same half-disc.
  RasterImage small = Render(Svg("width=\"8\" height=\"8\"", "<path d=\"M0 4A1 1 0 0 0 8 4z\"/>"));
  EXPECT_EQ(small.rgba, arc.rgba);
  // Compact flags and numbers: "a2 2 0 002 2" and "1.5.5".
  RasterImage compact = Render(Svg("width=\"8\" height=\"8\"", "<path d=\"M0 4a4 4 0 008 0z\"/>"));
  EXPECT_EQ(compact.rgba, arc.rgba);
  RasterImage dots = Render(Svg("width=\"4\" height=\"4\"", "<path d=\"M0-0L4,0,4 1.5.5 15e-1z\"/>"));
  RasterImage spaced = Render(Svg("width=\"4\" height=\"4\"", "<path d=\"M0 0 L4 0 L4 1.5 L0.5 1.5 Z\"/>"));
  EXPECT_EQ(dots.rgba, spaced.rgba);
  EXPECT_EQ(Alpha(dots, 2, 0), 255);
  EXPECT_NEAR(Alpha(dots, 2, 1), 128, 1);
  // A broken tail keeps what came before it.
  RasterImage broken = Render(Svg("width=\"8\" height=\"8\"", "<path d=\"M0 0h4v4h-4z M5 5 L\"/>"));
  EXPECT_EQ(Alpha(broken, 1, 1), 255);
}

TEST(SvgAgainstLibrsvg, EveryDrawingWithinTolerance) {
  // Edges are anti-aliased differently (librsvg: exact area; here: 16
  // sub-rows with exact horizontal coverage), so pixels may differ along
  // edges. Tolerance, on premultiplied 8-bit values: no channel of any pixel
  // off by more than 32, and a mean absolute difference below 1.0 per channel
  // (small drawings with many curved edges reach 0.65).
  const int kMaxDiff = 32;
  const double kMaxMean = 1.0;
  std::string dir = z4test::BinaryPath("tests/foundation/svg/rsvg/");
  std::ifstream manifest(dir + "manifest.txt");
  ASSERT_TRUE(manifest.good());
  std::string path, scaleText;
  int rw, rh, count = 0;
  while (manifest >> path >> scaleText >> rw >> rh) {
    ++count;
    double scale = std::stod(scaleText);
    std::string name = path.substr(path.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    SCOPED_TRACE(name + " at " + scaleText);
    std::string svg = ReadFile(z4test::SourcePath(path));
    RasterImage img = Render(svg, scale);
    std::string ref = ReadFile(dir + name + "@" + scaleText + ".rgba");
    ASSERT_EQ(ref.size(), size_t(rw) * rh * 4);
    // librsvg rounds a fractional size up; ours is truncated, so equal or one less.
    EXPECT_TRUE(img.width == rw || img.width == rw - 1) << img.width << " vs " << rw;
    EXPECT_TRUE(img.height == rh || img.height == rh - 1) << img.height << " vs " << rh;
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < img.height && y < rh; ++y)
      for (int x = 0; x < img.width && x < rw; ++x) {
        const uint8_t* a = &img.rgba[(size_t(y) * img.width + x) * 4];
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&ref[(size_t(y) * rw + x) * 4]);
        for (int c = 0; c < 4; ++c) {
          int va = c == 3 ? a[3] : a[c] * a[3] / 255;
          int vb = c == 3 ? b[3] : b[c] * b[3] / 255;
          int d = std::abs(va - vb);
          sum += d;
          if (d > worst) {
            worst = d;
            if (d > kMaxDiff) ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << va << " vs " << vb;
          }
        }
      }
    double mean = sum / (double(img.width) * img.height * 4);
    RecordProperty(name + "@" + scaleText, std::to_string(worst) + " max, " + std::to_string(mean) + " mean");
    EXPECT_LE(worst, kMaxDiff);
    EXPECT_LT(mean, kMaxMean);
  }
  EXPECT_GT(count, 0);
}

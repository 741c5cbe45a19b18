#pragma once
// A drawing surface for the report charts: an RGB picture of a fixed size
// that takes filled and stroked paths and text, and gives its PNG encoding.
// The charts lay themselves out in shared code and draw only through this
// interface; each system implements it with its own drawing library.
//
// Coordinates are pixels from the top-left corner, y growing downwards; a
// pixel's centre is at +0.5. Angles are radians, 0 pointing right and growing
// clockwise on screen. Colours are 0xRRGGBB. Text is UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A figure of straight lines and circular arcs, built first and then filled
// or stroked. A path carries no state from one drawing to the next.
class CanvasPath {
 public:
  enum class Op { Move, Line, Arc, Close, Rectangle };
  struct Segment {
    Op Kind;
    double X, Y;  // Move, Line: the point; Arc: the centre; Rectangle: its corner
    double Radius = 0;        // Arc
    double From = 0, To = 0;  // Arc: start and end angle, To >= From
    double Width = 0, Height = 0;  // Rectangle
  };

  void MoveTo(double x, double y) { segments_.push_back({Op::Move, x, y}); }
  void LineTo(double x, double y) { segments_.push_back({Op::Line, x, y}); }
  // An arc clockwise from angle `from` to `to`. When the figure already has a
  // point, a straight line joins it to the start of the arc.
  void Arc(double cx, double cy, double radius, double from, double to) {
    segments_.push_back({Op::Arc, cx, cy, radius, from, to});
  }
  void Close() { segments_.push_back({Op::Close, 0, 0}); }
  // A closed figure of its own.
  void Rectangle(double x, double y, double w, double h) {
    segments_.push_back({Op::Rectangle, x, y, 0, 0, 0, w, h});
  }
  const std::vector<Segment>& Segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

struct CanvasColourStop {
  double Offset;  // 0 to 1 along the gradient
  uint32_t Rgb;
};

// What fills a path: one colour, or a gradient between colour stops.
struct CanvasPaint {
  enum class Kind { Solid, Linear, Radial };
  Kind Type = Kind::Solid;
  uint32_t Rgb = 0;
  double Alpha = 1;  // Solid only: 1 opaque, 0 invisible
  // Linear: from (X0, Y0) to (X1, Y1). Radial: from the circle (X0, Y0, R0) to
  // the circle (X1, Y1, R1); the outer circle encloses the inner one.
  double X0 = 0, Y0 = 0, R0 = 0, X1 = 0, Y1 = 0, R1 = 0;
  std::vector<CanvasColourStop> Stops;

  static CanvasPaint Solid(uint32_t rgb, double alpha = 1) {
    CanvasPaint p;
    p.Rgb = rgb;
    p.Alpha = alpha;
    return p;
  }
  static CanvasPaint Linear(double x0, double y0, double x1, double y1,
                            std::vector<CanvasColourStop> stops) {
    CanvasPaint p;
    p.Type = Kind::Linear;
    p.X0 = x0, p.Y0 = y0, p.X1 = x1, p.Y1 = y1;
    p.Stops = std::move(stops);
    return p;
  }
  static CanvasPaint Radial(double x0, double y0, double r0, double x1, double y1, double r1,
                            std::vector<CanvasColourStop> stops) {
    CanvasPaint p;
    p.Type = Kind::Radial;
    p.X0 = x0, p.Y0 = y0, p.R0 = r0, p.X1 = x1, p.Y1 = y1, p.R1 = r1;
    p.Stops = std::move(stops);
    return p;
  }
};

// How a path's outline is drawn: butt ends, mitred corners unless rounded.
struct CanvasPen {
  uint32_t Rgb = 0;
  double Alpha = 1;
  double Width = 1;
  bool RoundJoins = false;
};

// A sans-serif face of the given size in pixels; the implementation chooses
// among the faces it has and never fails for want of one.
struct CanvasFont {
  double Size = 10;
  bool Bold = false;
};

struct CanvasFontMetrics {
  double Ascent = 0;   // above the baseline
  double Descent = 0;  // below the baseline, positive
};

class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // The whole picture in one colour.
  virtual void Clear(uint32_t rgb) = 0;
  virtual void Fill(const CanvasPath& path, const CanvasPaint& paint) = 0;
  virtual void Stroke(const CanvasPath& path, const CanvasPen& pen) = 0;

  // The advance of the text: where the next text would start.
  virtual double TextWidth(const std::string& text, const CanvasFont& font) = 0;
  virtual CanvasFontMetrics FontMetrics(const CanvasFont& font) = 0;
  // Draws the text with its baseline starting at (x, y). `upward` turns it a
  // quarter to the left about that point, so it reads from bottom to top.
  // Text that is not valid UTF-8 may draw nothing; callers pass printable text.
  virtual void DrawText(const std::string& text, const CanvasFont& font, uint32_t rgb, double x,
                        double y, bool upward = false) = 0;

  // The colour the picture holds at a pixel, for checks of what was drawn.
  virtual uint32_t Pixel(int x, int y) = 0;
  // The picture as a 24-bit RGB PNG file. Throws EInOutError when drawing or
  // encoding failed.
  virtual std::string EncodePng() = 0;
};

// A canvas of width x height pixels (each at least 1), filled white. Throws
// EInOutError when the picture cannot be made.
std::unique_ptr<ChartCanvas> CreateChartCanvas(int width, int height);

}  // namespace platform

// The chart canvas drawn with cairo into an RGB image surface.
#include <cairo.h>

#include <memory>

#include "platform/chart_canvas.h"
#include "util/errors.h"

namespace platform {
namespace {

const char kFontFace[] = "DejaVu Sans";

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

double Red(uint32_t rgb) { return ((rgb >> 16) & 0xFF) / 255.0; }
double Green(uint32_t rgb) { return ((rgb >> 8) & 0xFF) / 255.0; }
double Blue(uint32_t rgb) { return (rgb & 0xFF) / 255.0; }

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

class CairoCanvas : public ChartCanvas {
 public:
  CairoCanvas(int width, int height)
      : width_(width),
        height_(height),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
      throw EInOutError("cannot create a chart image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    cr_.reset(cairo_create(surface_.get()));
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr_.get(), fo);
    cairo_font_options_destroy(fo);
    cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_BEST);
    Clear(0xFFFFFF);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  void Clear(uint32_t rgb) override {
    cairo_set_source_rgb(cr_.get(), Red(rgb), Green(rgb), Blue(rgb));
    cairo_paint(cr_.get());
  }

  void Fill(const CanvasPath& path, const CanvasPaint& paint) override {
    SetPath(path);
    std::unique_ptr<cairo_pattern_t, CairoDeleter> pattern;
    switch (paint.Type) {
      case CanvasPaint::Kind::Solid:
        cairo_set_source_rgba(cr_.get(), Red(paint.Rgb), Green(paint.Rgb), Blue(paint.Rgb),
                              paint.Alpha);
        break;
      case CanvasPaint::Kind::Linear:
        pattern.reset(cairo_pattern_create_linear(paint.X0, paint.Y0, paint.X1, paint.Y1));
        break;
      case CanvasPaint::Kind::Radial:
        pattern.reset(cairo_pattern_create_radial(paint.X0, paint.Y0, paint.R0, paint.X1,
                                                  paint.Y1, paint.R1));
        break;
    }
    if (pattern) {
      for (const CanvasColourStop& s : paint.Stops)
        cairo_pattern_add_color_stop_rgb(pattern.get(), s.Offset, Red(s.Rgb), Green(s.Rgb),
                                         Blue(s.Rgb));
      cairo_set_source(cr_.get(), pattern.get());
    }
    cairo_fill(cr_.get());
  }

  void Stroke(const CanvasPath& path, const CanvasPen& pen) override {
    SetPath(path);
    cairo_set_source_rgba(cr_.get(), Red(pen.Rgb), Green(pen.Rgb), Blue(pen.Rgb), pen.Alpha);
    cairo_set_line_width(cr_.get(), pen.Width);
    cairo_set_line_join(cr_.get(), pen.RoundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_.get());
  }

  double TextWidth(const std::string& text, const CanvasFont& font) override {
    SetFont(font);
    cairo_text_extents_t e;
    cairo_text_extents(cr_.get(), text.c_str(), &e);
    return e.x_advance;
  }

  CanvasFontMetrics FontMetrics(const CanvasFont& font) override {
    SetFont(font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_.get(), &fe);
    return {fe.ascent, fe.descent};
  }

  void DrawText(const std::string& text, const CanvasFont& font, uint32_t rgb, double x, double y,
                bool upward) override {
    SetFont(font);
    cairo_set_source_rgb(cr_.get(), Red(rgb), Green(rgb), Blue(rgb));
    if (upward) {
      cairo_save(cr_.get());
      cairo_translate(cr_.get(), x, y);
      cairo_rotate(cr_.get(), -kHalfTurn / 2);
      cairo_move_to(cr_.get(), 0, 0);
      cairo_show_text(cr_.get(), text.c_str());
      cairo_restore(cr_.get());
    } else {
      cairo_move_to(cr_.get(), x, y);
      cairo_show_text(cr_.get(), text.c_str());
    }
    // Text leaves a current point behind; the next path starts afresh.
    cairo_new_path(cr_.get());
  }

  uint32_t Pixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_.get());
    const unsigned char* row = cairo_image_surface_get_data(surface_.get()) +
                               static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_.get());
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

  std::string EncodePng() override {
    if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS)
      throw EInOutError(std::string("drawing the chart failed: ") +
                        cairo_status_to_string(cairo_status(cr_.get())));
    cairo_surface_flush(surface_.get());
    std::string png;
    cairo_status_t st = cairo_surface_write_to_png_stream(surface_.get(), AppendPng, &png);
    if (st != CAIRO_STATUS_SUCCESS)
      throw EInOutError(std::string("PNG encoding failed: ") + cairo_status_to_string(st));
    return png;
  }

 private:
  static constexpr double kHalfTurn = 3.14159265358979323846;

  void SetFont(const CanvasFont& font) {
    cairo_select_font_face(cr_.get(), kFontFace, CAIRO_FONT_SLANT_NORMAL,
                           font.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_.get(), font.Size);
  }

  void SetPath(const CanvasPath& path) {
    cairo_t* cr = cr_.get();
    cairo_new_path(cr);
    for (const CanvasPath::Segment& s : path.Segments()) {
      switch (s.Kind) {
        case CanvasPath::Op::Move: cairo_move_to(cr, s.X, s.Y); break;
        case CanvasPath::Op::Line: cairo_line_to(cr, s.X, s.Y); break;
        case CanvasPath::Op::Arc: cairo_arc(cr, s.X, s.Y, s.Radius, s.From, s.To); break;
        case CanvasPath::Op::Close: cairo_close_path(cr); break;
        case CanvasPath::Op::Rectangle: cairo_rectangle(cr, s.X, s.Y, s.Width, s.Height); break;
      }
    }
  }

  int width_, height_;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface_;
  std::unique_ptr<cairo_t, CairoDeleter> cr_;
};

}  // namespace

std::unique_ptr<ChartCanvas> CreateChartCanvas(int width, int height) {
  return std::make_unique<CairoCanvas>(width, height);
}

}  // namespace platform

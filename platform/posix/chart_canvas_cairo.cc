// The chart canvas drawn with cairo into an RGB image surface.
#include <memory>

#include "platform/chart_canvas.h"
#include "platform/posix/cairo_library.h"
#include "util/errors.h"

namespace platform {
namespace {

// Family name SetFont passes to cairo_select_font_face before each measuring or drawing of text.
const char kFontFace[] = "DejaVu Sans";

// Lets unique_ptr free each cairo object with the loaded library's matching destroy function,
// chosen by overload on the pointer type.
struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { CairoLibrary().cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { CairoLibrary().cairo_destroy(c); }
  void operator()(cairo_pattern_t* p) const { CairoLibrary().cairo_pattern_destroy(p); }
};

// Split 0xRRGGBB into cairo's 0..1 channel values: 0xFF8000 gives 1.0, 128/255 (about 0.502) and
// 0.0.
double Red(uint32_t rgb) { return ((rgb >> 16) & 0xFF) / 255.0; }
double Green(uint32_t rgb) { return ((rgb >> 8) & 0xFF) / 255.0; }
double Blue(uint32_t rgb) { return (rgb & 0xFF) / 255.0; }

// Write callback of cairo_surface_write_to_png_stream: the closure is the string being built, each
// chunk is appended in order, and no failure is ever reported.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

class CairoCanvas : public ChartCanvas {
 public:
  // Throws when cairo cannot make the surface; otherwise text gets gray antialiasing with slight
  // hinting and hinted metrics, shapes the best antialiasing, and the image starts white.
  CairoCanvas(int width, int height)
      : lib_(CairoLibrary()),
        width_(width),
        height_(height),
        surface_(lib_.cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    // cairo reports a failed surface through its status, not through a null pointer.
    if (lib_.cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
      throw EInOutError("cannot create a chart image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    cr_.reset(lib_.cairo_create(surface_.get()));
    cairo_font_options_t* fo = lib_.cairo_font_options_create();
    lib_.cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    lib_.cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    lib_.cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    lib_.cairo_set_font_options(cr_.get(), fo);
    // The context keeps its own copy of the options, so they are freed at once.
    lib_.cairo_font_options_destroy(fo);
    lib_.cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_BEST);
    Clear(0xFFFFFF);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  void Clear(uint32_t rgb) override {
    lib_.cairo_set_source_rgb(cr_.get(), Red(rgb), Green(rgb), Blue(rgb));
    lib_.cairo_paint(cr_.get());
  }

  // Solid paint sets an RGBA source; gradients build a pattern, add every stop and set it as
  // source, and the pattern is freed on return while the context holds its own reference.
  // cairo_fill then clears the path.
  void Fill(const CanvasPath& path, const CanvasPaint& paint) override {
    SetPath(path);
    std::unique_ptr<cairo_pattern_t, CairoDeleter> pattern;
    switch (paint.Type) {
      case CanvasPaint::Kind::Solid:
        lib_.cairo_set_source_rgba(cr_.get(), Red(paint.Rgb), Green(paint.Rgb), Blue(paint.Rgb),
                              paint.Alpha);
        break;
      case CanvasPaint::Kind::Linear:
        pattern.reset(lib_.cairo_pattern_create_linear(paint.X0, paint.Y0, paint.X1, paint.Y1));
        break;
      case CanvasPaint::Kind::Radial:
        pattern.reset(lib_.cairo_pattern_create_radial(paint.X0, paint.Y0, paint.R0, paint.X1,
                                                  paint.Y1, paint.R1));
        break;
    }
    if (pattern) {
      for (const CanvasColourStop& s : paint.Stops)
        lib_.cairo_pattern_add_color_stop_rgb(pattern.get(), s.Offset, Red(s.Rgb), Green(s.Rgb),
                                         Blue(s.Rgb));
      lib_.cairo_set_source(cr_.get(), pattern.get());
    }
    lib_.cairo_fill(cr_.get());
  }

  // Lines meet with round joins only when the pen asks for them, mitered otherwise; cairo_stroke
  // clears the path afterwards.
  void Stroke(const CanvasPath& path, const CanvasPen& pen) override {
    SetPath(path);
    lib_.cairo_set_source_rgba(cr_.get(), Red(pen.Rgb), Green(pen.Rgb), Blue(pen.Rgb), pen.Alpha);
    lib_.cairo_set_line_width(cr_.get(), pen.Width);
    lib_.cairo_set_line_join(cr_.get(), pen.RoundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    lib_.cairo_stroke(cr_.get());
  }

  // The advance, how far the current point moves past the text, not the width of its ink.
  double TextWidth(const std::string& text, const CanvasFont& font) override {
    SetFont(font);
    cairo_text_extents_t e;
    lib_.cairo_text_extents(cr_.get(), text.c_str(), &e);
    return e.x_advance;
  }

  CanvasFontMetrics FontMetrics(const CanvasFont& font) override {
    SetFont(font);
    cairo_font_extents_t fe;
    lib_.cairo_font_extents(cr_.get(), &fe);
    return {fe.ascent, fe.descent};
  }

  // y is the baseline. Upward text is turned a quarter turn counterclockwise about (x, y), so it
  // reads from bottom to top; save and restore undo the turn for later drawing.
  void DrawText(const std::string& text, const CanvasFont& font, uint32_t rgb, double x, double y,
                bool upward) override {
    SetFont(font);
    lib_.cairo_set_source_rgb(cr_.get(), Red(rgb), Green(rgb), Blue(rgb));
    if (upward) {
      lib_.cairo_save(cr_.get());
      lib_.cairo_translate(cr_.get(), x, y);
      lib_.cairo_rotate(cr_.get(), -kHalfTurn / 2);
      lib_.cairo_move_to(cr_.get(), 0, 0);
      lib_.cairo_show_text(cr_.get(), text.c_str());
      lib_.cairo_restore(cr_.get());
    } else {
      lib_.cairo_move_to(cr_.get(), x, y);
      lib_.cairo_show_text(cr_.get(), text.c_str());
    }
    // Text leaves a current point behind; the next path starts afresh.
    lib_.cairo_new_path(cr_.get());
  }

  // 0 for a point off the image. The flush puts pending drawing into memory; RGB24 stores each
  // pixel in 32 bits with the top byte unused, so the mask leaves 0xRRGGBB. For (3, 2) the row
  // starts 2 * stride bytes in and the fourth pixel is read.
  uint32_t Pixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    lib_.cairo_surface_flush(surface_.get());
    const unsigned char* row = lib_.cairo_image_surface_get_data(surface_.get()) +
                               static_cast<size_t>(y) * lib_.cairo_image_surface_get_stride(surface_.get());
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

  // A failed drawing operation leaves the context in error for good, so that is checked before
  // encoding; the PNG bytes arrive through AppendPng.
  std::string EncodePng() override {
    if (lib_.cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS)
      throw EInOutError(std::string("drawing the chart failed: ") +
                        lib_.cairo_status_to_string(lib_.cairo_status(cr_.get())));
    lib_.cairo_surface_flush(surface_.get());
    std::string png;
    cairo_status_t st = lib_.cairo_surface_write_to_png_stream(surface_.get(), AppendPng, &png);
    if (st != CAIRO_STATUS_SUCCESS)
      throw EInOutError(std::string("PNG encoding failed: ") + lib_.cairo_status_to_string(st));
    return png;
  }

 private:
  static constexpr double kHalfTurn = 3.14159265358979323846;

  void SetFont(const CanvasFont& font) {
    lib_.cairo_select_font_face(cr_.get(), kFontFace, CAIRO_FONT_SLANT_NORMAL,
                           font.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    lib_.cairo_set_font_size(cr_.get(), font.Size);
  }

  // Starts a new path, dropping what remains, and replays each segment; arcs run from From to To
  // in radians, in increasing angle.
  void SetPath(const CanvasPath& path) {
    cairo_t* cr = cr_.get();
    lib_.cairo_new_path(cr);
    for (const CanvasPath::Segment& s : path.Segments()) {
      switch (s.Kind) {
        case CanvasPath::Op::Move: lib_.cairo_move_to(cr, s.X, s.Y); break;
        case CanvasPath::Op::Line: lib_.cairo_line_to(cr, s.X, s.Y); break;
        case CanvasPath::Op::Arc: lib_.cairo_arc(cr, s.X, s.Y, s.Radius, s.From, s.To); break;
        case CanvasPath::Op::Close: lib_.cairo_close_path(cr); break;
        case CanvasPath::Op::Rectangle: lib_.cairo_rectangle(cr, s.X, s.Y, s.Width, s.Height); break;
      }
    }
  }

  // Declared before surface_, so it is set when surface_'s initializer calls through it.
  const TCairoLibrary& lib_;
  int width_, height_;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface_;
  // Declared after surface_, so it is destroyed before the surface it draws into.
  std::unique_ptr<cairo_t, CairoDeleter> cr_;
};

}  // namespace

// Throws EInOutError when the library cannot be opened or the surface cannot be made.
std::unique_ptr<ChartCanvas> CreateChartCanvas(int width, int height) {
  return std::make_unique<CairoCanvas>(width, height);
}

}  // namespace platform

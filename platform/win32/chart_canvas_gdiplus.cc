// The chart canvas drawn with GDI+ into a 24-bit bitmap, encoded by the GDI+
// PNG encoder.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/chart_canvas.h"
#include "util/errors.h"

namespace platform {
namespace {

namespace gp = Gdiplus;

// Converts the path's arc angles from radians to the degrees that GDI+ AddArc takes, so a From of
// π/2 becomes 90.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// Faces tried in order: the first two ship with Linux desktops and resolve
// under Wine, the others with every Windows.
const wchar_t* const kFontFaces[] = {L"DejaVu Sans", L"Liberation Sans", L"Arial", L"Tahoma"};

// GDI+ is started once for the life of the process.
void StartGdiplus() {
  static std::once_flag once;
  // The status outlives the first call, so if startup fails, every later canvas throws the same
  // error instead of retrying; the token is never handed back, so GDI+ stays up until exit.
  static gp::Status status = gp::GenericError;
  std::call_once(once, [] {
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    status = gp::GdiplusStartup(&token, &input, nullptr);
  });
  if (status != gp::Ok)
    throw EInOutError("the drawing library GDI+ did not start (status " +
                      std::to_string(static_cast<int>(status)) + ")");
}

// The rgb value packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; alpha is clamped
// to 0..1 and scaled, so 0.5 gives lround(127.5) = 128.
gp::Color ToColor(uint32_t rgb, double alpha = 1) {
  const BYTE a = static_cast<BYTE>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
  return gp::Color(a, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Converts in two passes: the first call measures the UTF-16 length and the second fills the
// string. Text that fails to convert comes back empty, so TextWidth returns 0 and DrawText draws
// nothing.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// GDI+ returns every installed encoder in one block of `bytes` bytes, holding the ImageCodecInfo
// array and the strings it points to; the first entry whose MIME type is image/png is chosen, and
// false sends EncodePng to its error.
bool PngEncoder(CLSID& clsid) {
  UINT count = 0, bytes = 0;
  if (gp::GetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0) return false;
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
  if (gp::GetImageEncoders(count, bytes, codecs) != gp::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && std::wstring(codecs[i].MimeType) == L"image/png") {
      clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

class GdiplusCanvas : public ChartCanvas {
 public:
  // GDI+ must be started before any Bitmap exists; graphics_ draws into bitmap_ and is declared
  // after it, so it is destroyed first.
  GdiplusCanvas(int width, int height) : width_(width), height_(height) {
    StartGdiplus();
    bitmap_ = std::make_unique<gp::Bitmap>(width, height, PixelFormat24bppRGB);
    // An image that cannot be made throws at once instead of waiting to be reported by EncodePng.
    if (bitmap_->GetLastStatus() != gp::Ok)
      throw EInOutError("cannot create a chart image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    graphics_ = std::make_unique<gp::Graphics>(bitmap_.get());
    Check(graphics_->GetLastStatus());
    graphics_->SetSmoothingMode(gp::SmoothingModeAntiAlias);
    // Pixel centres at +0.5, as the layout expects.
    graphics_->SetPixelOffsetMode(gp::PixelOffsetModeHalf);
    graphics_->SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
    // The typographic format drops GDI+'s default padding, so measured widths match the drawn
    // glyphs. It is cloned because GenericTypographic returns a shared object, and its flags are
    // changed here.
    format_ = std::unique_ptr<gp::StringFormat>(gp::StringFormat::GenericTypographic()->Clone());
    format_->SetFormatFlags(format_->GetFormatFlags() | gp::StringFormatFlagsMeasureTrailingSpaces |
                            gp::StringFormatFlagsNoWrap);
    // The first face that is available becomes family_; a face that is missing is dropped with its
    // FontFamily object.
    for (const wchar_t* face : kFontFaces) {
      auto family = std::make_unique<gp::FontFamily>(face);
      if (family->IsAvailable() && family->GetLastStatus() == gp::Ok) {
        family_ = std::move(family);
        break;
      }
    }
    // If no face and no generic sans serif exist, family_ stays null: TextWidth and FontMetrics
    // then estimate, and DrawText draws nothing.
    if (!family_) {
      const gp::FontFamily* generic = gp::FontFamily::GenericSansSerif();
      if (generic && generic->IsAvailable()) family_.reset(generic->Clone());
    }
    Clear(0xFFFFFF);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  void Clear(uint32_t rgb) override { Check(graphics_->Clear(ToColor(rgb))); }

  void Fill(const CanvasPath& path, const CanvasPaint& paint) override {
    // Winding fill, so overlapping figures of the same direction stay filled instead of cancelling
    // out as they would under alternate fill.
    gp::GraphicsPath gpath(gp::FillModeWinding);
    MakePath(path, gpath);
    std::unique_ptr<gp::Brush> brush = MakeBrush(paint);
    // Drawing errors do not throw here; Check keeps the first one for EncodePng.
    Check(graphics_->FillPath(brush.get(), &gpath));
  }

  void Stroke(const CanvasPath& path, const CanvasPen& pen) override {
    gp::GraphicsPath gpath;
    MakePath(path, gpath);
    gp::Pen gpen(ToColor(pen.Rgb, pen.Alpha), static_cast<gp::REAL>(pen.Width));
    gpen.SetLineJoin(pen.RoundJoins ? gp::LineJoinRound : gp::LineJoinMiter);
    Check(graphics_->DrawPath(&gpen, &gpath));
  }

  double TextWidth(const std::string& text, const CanvasFont& font) override {
    const std::wstring wide = Widen(text);
    if (wide.empty()) return 0;
    std::unique_ptr<gp::Font> f = MakeFont(font);
    // Without a face the layout still gets a plausible width.
    if (!f) return 0.55 * font.Size * static_cast<double>(wide.size());
    gp::RectF box;
    graphics_->MeasureString(wide.c_str(), static_cast<INT>(wide.size()), f.get(),
                             gp::PointF(0, 0), format_.get(), &box);
    // The font is sized in pixels, so the width is in pixels too, as the layout uses it.
    return box.Width;
  }

  // Scales the family's design-unit ascent and descent to pixels: with an em of 2048 and a cell
  // ascent of 1901, a 10 px font gets 10 × 1901 / 2048 ≈ 9.28. The max with 1 keeps a zero em
  // height from dividing by zero.
  CanvasFontMetrics FontMetrics(const CanvasFont& font) override {
    if (!family_) return {font.Size * 0.76, font.Size * 0.24};
    const INT style = Style(font);
    const double em = std::max<UINT16>(1, family_->GetEmHeight(style));
    return {font.Size * family_->GetCellAscent(style) / em,
            font.Size * family_->GetCellDescent(style) / em};
  }

  void DrawText(const std::string& text, const CanvasFont& font, uint32_t rgb, double x, double y,
                bool upward) override {
    const std::wstring wide = Widen(text);
    std::unique_ptr<gp::Font> f = MakeFont(font);
    if (wide.empty() || !f) return;
    gp::SolidBrush brush(ToColor(rgb));
    // GDI+ places the top of the text's cell at the point given.
    const gp::REAL ascent = static_cast<gp::REAL>(FontMetrics(font).Ascent);
    // Rotates −90° about (x, y) so the text reads bottom to top with its baseline through that
    // point; the reset then clears the transform, which no other drawing sets.
    if (upward) {
      graphics_->TranslateTransform(static_cast<gp::REAL>(x), static_cast<gp::REAL>(y));
      graphics_->RotateTransform(-90);
      Check(graphics_->DrawString(wide.c_str(), static_cast<INT>(wide.size()), f.get(),
                                  gp::PointF(0, -ascent), format_.get(), &brush));
      graphics_->ResetTransform();
    } else {
      Check(graphics_->DrawString(wide.c_str(), static_cast<INT>(wide.size()), f.get(),
                                  gp::PointF(static_cast<gp::REAL>(x), static_cast<gp::REAL>(y) - ascent),
                                  format_.get(), &brush));
    }
  }

  // Out-of-range pixels read as 0. Pending drawing is flushed first so the bitmap holds it, and
  // the mask drops the alpha byte, leaving 0xRRGGBB.
  uint32_t Pixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    graphics_->Flush(gp::FlushIntentionSync);
    gp::Color c;
    if (bitmap_->GetPixel(x, y, &c) != gp::Ok) return 0;
    return static_cast<uint32_t>(c.GetValue()) & 0xFFFFFF;
  }

  // Refuses if any drawing step failed. Otherwise it saves into a growable memory stream and
  // copies out only Stat's size, since the HGLOBAL can be larger than the encoded data.
  std::string EncodePng() override {
    if (failed_ != gp::Ok)
      throw EInOutError("drawing the chart failed (GDI+ status " +
                        std::to_string(static_cast<int>(failed_)) + ")");
    graphics_->Flush(gp::FlushIntentionSync);
    CLSID png;
    if (!PngEncoder(png)) throw EInOutError("PNG encoding failed: no PNG encoder");
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK || !stream)
      throw EInOutError("PNG encoding failed: no memory stream");
    // Releases the stream on every later throw as well as on return; TRUE above lets the stream
    // free its HGLOBAL.
    std::unique_ptr<IStream, void (*)(IStream*)> release(stream, [](IStream* s) { s->Release(); });
    const gp::Status st = bitmap_->Save(stream, &png, nullptr);
    if (st != gp::Ok)
      throw EInOutError("PNG encoding failed (GDI+ status " + std::to_string(static_cast<int>(st)) + ")");
    STATSTG stat{};
    HGLOBAL memory = nullptr;
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK || GetHGlobalFromStream(stream, &memory) != S_OK)
      throw EInOutError("PNG encoding failed: the encoded image cannot be read back");
    const size_t size = static_cast<size_t>(stat.cbSize.QuadPart);
    const void* bytes = GlobalLock(memory);
    if (!bytes) throw EInOutError("PNG encoding failed: the encoded image cannot be read back");
    std::string result(static_cast<const char*>(bytes), size);
    GlobalUnlock(memory);
    return result;
  }

 private:
  // The first failure is kept and reported when the picture is asked for.
  void Check(gp::Status status) {
    if (status != gp::Ok && failed_ == gp::Ok) failed_ = status;
  }

  static INT Style(const CanvasFont& font) {
    return font.Bold ? gp::FontStyleBold : gp::FontStyleRegular;
  }

  // Size is given in pixels (UnitPixel), so CanvasFont.Size is an em height in pixels. Returns
  // null when there is no family or GDI+ rejects the font.
  std::unique_ptr<gp::Font> MakeFont(const CanvasFont& font) {
    if (!family_) return nullptr;
    auto f = std::make_unique<gp::Font>(family_.get(), static_cast<gp::REAL>(font.Size), Style(font),
                                        gp::UnitPixel);
    if (f->GetLastStatus() != gp::Ok) return nullptr;
    return f;
  }

  static gp::PointF Point(double x, double y) {
    return gp::PointF(static_cast<gp::REAL>(x), static_cast<gp::REAL>(y));
  }

  // The figure in GDI+ terms. An arc, like a line, continues the figure from
  // its current point.
  static void MakePath(const CanvasPath& path, gp::GraphicsPath& out) {
    // current follows the pen across segments, so a Line after an Arc starts at the arc's end;
    // has_point stays false until a segment sets a point.
    bool has_point = false;
    gp::PointF current, figure_start;
    for (const CanvasPath::Segment& s : path.Segments()) {
      switch (s.Kind) {
        case CanvasPath::Op::Move:
          out.StartFigure();
          current = figure_start = Point(s.X, s.Y);
          has_point = true;
          break;
        case CanvasPath::Op::Line:
          // A Line with no current point only sets one, acting as a Move.
          if (has_point) out.AddLine(current, Point(s.X, s.Y));
          current = Point(s.X, s.Y);
          if (!has_point) figure_start = current;
          has_point = true;
          break;
        case CanvasPath::Op::Arc: {
          // The arc starts on its circle at angle From. Because y grows downward, positive angles
          // turn clockwise on screen. A joining line is drawn when the pen is elsewhere.
          const gp::PointF start = Point(s.X + s.Radius * std::cos(s.From), s.Y + s.Radius * std::sin(s.From));
          if (has_point) {
            if (current.X != start.X || current.Y != start.Y) out.AddLine(current, start);
          } else {
            figure_start = start;
          }
          // The sweep is in degrees, so From 0 and To π/2 give 90. It is capped at 360 so a full
          // circle is drawn once; a negative sweep turns the other way.
          const double sweep = (s.To - s.From) * kDegreesPerRadian;
          out.AddArc(static_cast<gp::REAL>(s.X - s.Radius), static_cast<gp::REAL>(s.Y - s.Radius),
                     static_cast<gp::REAL>(2 * s.Radius), static_cast<gp::REAL>(2 * s.Radius),
                     static_cast<gp::REAL>(s.From * kDegreesPerRadian),
                     static_cast<gp::REAL>(std::min(sweep, 360.0)));
          // The end point comes from To, not from the capped sweep.
          current = Point(s.X + s.Radius * std::cos(s.To), s.Y + s.Radius * std::sin(s.To));
          has_point = true;
          break;
        }
        case CanvasPath::Op::Close:
          out.CloseFigure();
          // After Close the pen returns to the figure's start, so the next Line begins there.
          current = figure_start;
          break;
        case CanvasPath::Op::Rectangle:
          // The rectangle is a figure of its own; starting another figure afterwards keeps later
          // lines from joining it. The pen is left at its top-left corner.
          out.StartFigure();
          out.AddRectangle(gp::RectF(static_cast<gp::REAL>(s.X), static_cast<gp::REAL>(s.Y),
                                     static_cast<gp::REAL>(s.Width), static_cast<gp::REAL>(s.Height)));
          out.StartFigure();
          current = figure_start = Point(s.X, s.Y);
          has_point = true;
          break;
      }
    }
  }

  // Colour stops in GDI+ form: positions from 0 to 1, both ends present.
  static void Stops(const std::vector<CanvasColourStop>& in, bool reversed,
                    std::vector<gp::Color>& colours, std::vector<gp::REAL>& positions) {
    // Example: stops {0.2 red, 0.8 blue} become {0 red, 0.2 red, 0.8 blue, 1 blue}, and reversed
    // {0 blue, 0.2 blue, 0.8 red, 1 red}. An empty list becomes one black stop at 0 and then {0
    // black, 1 black}.
    std::vector<CanvasColourStop> stops = in;
    if (stops.empty()) stops.push_back({0, 0});
    if (stops.front().Offset > 0) stops.insert(stops.begin(), {0, stops.front().Rgb});
    if (stops.back().Offset < 1) stops.push_back({1, stops.back().Rgb});
    if (reversed) {
      std::reverse(stops.begin(), stops.end());
      for (auto& s : stops) s.Offset = 1 - s.Offset;
    }
    for (const auto& s : stops) {
      colours.push_back(ToColor(s.Rgb));
      positions.push_back(static_cast<gp::REAL>(std::clamp(s.Offset, 0.0, 1.0)));
    }
  }

  static std::unique_ptr<gp::Brush> MakeBrush(const CanvasPaint& paint) {
    std::vector<gp::Color> colours;
    std::vector<gp::REAL> positions;
    switch (paint.Type) {
      case CanvasPaint::Kind::Linear: {
        // A gradient of zero length falls through to the solid fallback at the end.
        if (paint.X0 == paint.X1 && paint.Y0 == paint.Y1) break;
        Stops(paint.Stops, false, colours, positions);
        auto brush = std::make_unique<gp::LinearGradientBrush>(
            Point(paint.X0, paint.Y0), Point(paint.X1, paint.Y1), colours.front(), colours.back());
        // The interpolation colours replace the two end colours passed to the constructor.
        brush->SetInterpolationColors(colours.data(), positions.data(), static_cast<INT>(colours.size()));
        // Mirrored beyond its ends, so that a smoothed edge pixel takes a
        // colour near the end's rather than the other end's.
        brush->SetWrapMode(gp::WrapModeTileFlipX);
        return brush;
      }
      case CanvasPaint::Kind::Radial: {
        // A radius of zero or less falls through to the solid fallback.
        if (paint.R1 <= 0) break;
        // From the outer circle (position 0) in to the inner point (1).
        Stops(paint.Stops, true, colours, positions);
        gp::GraphicsPath circle;
        circle.AddEllipse(static_cast<gp::REAL>(paint.X1 - paint.R1), static_cast<gp::REAL>(paint.Y1 - paint.R1),
                          static_cast<gp::REAL>(2 * paint.R1), static_cast<gp::REAL>(2 * paint.R1));
        // The gradient fills the outer circle around (X1, Y1); its centre point may be placed
        // off-centre at (X0, Y0).
        auto brush = std::make_unique<gp::PathGradientBrush>(&circle);
        brush->SetCenterPoint(Point(paint.X0, paint.Y0));
        // Two stops are a centre and a surround colour; more need a blend.
        brush->SetCenterColor(colours.back());
        INT surround = 1;
        brush->SetSurroundColors(&colours.front(), &surround);
        // Position 0 is the circle's edge and 1 the centre point, which is why the stops were
        // reversed.
        if (colours.size() > 2)
          brush->SetInterpolationColors(colours.data(), positions.data(), static_cast<INT>(colours.size()));
        return brush;
      }
      case CanvasPaint::Kind::Solid:
        // Only solid paint carries alpha; gradient colours come out opaque because ToColor's alpha
        // defaults to 1.
        return std::make_unique<gp::SolidBrush>(ToColor(paint.Rgb, paint.Alpha));
    }
    // A gradient of no extent: its first colour.
    return std::make_unique<gp::SolidBrush>(ToColor(paint.Stops.empty() ? paint.Rgb : paint.Stops.front().Rgb));
  }

  int width_, height_;
  std::unique_ptr<gp::Bitmap> bitmap_;
  std::unique_ptr<gp::Graphics> graphics_;
  std::unique_ptr<gp::StringFormat> format_;
  std::unique_ptr<gp::FontFamily> family_;
  // Holds the first non-Ok status from Check; once set it never clears, so EncodePng refuses for
  // the rest of the canvas's life.
  gp::Status failed_ = gp::Ok;
};

}  // namespace

// Callers see only ChartCanvas; building one can throw EInOutError if GDI+ or the bitmap fails.
std::unique_ptr<ChartCanvas> CreateChartCanvas(int width, int height) {
  return std::make_unique<GdiplusCanvas>(width, height);
}

}  // namespace platform

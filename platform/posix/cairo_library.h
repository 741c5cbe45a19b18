#pragma once
// The drawing library, opened when the first chart is drawn instead of being
// linked to the program: with the font and X libraries it brings, it took
// 2 MB of memory in every run, also in those that draw no chart.
#include <cairo.h>

// The functions the charts call, each a member of TCairoLibrary by its own name.
#define TARVELO_CAIRO_FUNCTIONS(X)                                                                      \
  X(cairo_arc) X(cairo_close_path) X(cairo_create) X(cairo_destroy) X(cairo_fill) X(cairo_font_extents) \
  X(cairo_font_options_create) X(cairo_font_options_destroy) X(cairo_font_options_set_antialias)        \
  X(cairo_font_options_set_hint_metrics) X(cairo_font_options_set_hint_style)                           \
  X(cairo_image_surface_create) X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride)       \
  X(cairo_line_to) X(cairo_move_to) X(cairo_new_path) X(cairo_paint) X(cairo_pattern_add_color_stop_rgb) \
  X(cairo_pattern_create_linear) X(cairo_pattern_create_radial) X(cairo_pattern_destroy)                \
  X(cairo_rectangle) X(cairo_restore) X(cairo_rotate) X(cairo_save) X(cairo_select_font_face)           \
  X(cairo_set_antialias) X(cairo_set_font_options) X(cairo_set_font_size) X(cairo_set_line_join)        \
  X(cairo_set_line_width) X(cairo_set_source) X(cairo_set_source_rgb) X(cairo_set_source_rgba)          \
  X(cairo_show_text) X(cairo_status) X(cairo_status_to_string) X(cairo_stroke) X(cairo_surface_destroy) \
  X(cairo_surface_flush) X(cairo_surface_status) X(cairo_surface_write_to_png_stream)                   \
  X(cairo_text_extents) X(cairo_translate)

namespace platform {

struct TCairoLibrary {
#define TARVELO_CAIRO_MEMBER(name) decltype(&::name) name;
  TARVELO_CAIRO_FUNCTIONS(TARVELO_CAIRO_MEMBER)
#undef TARVELO_CAIRO_MEMBER
};

// The library's functions, opened on the first call. EInOutError naming the
// library and the cause when it cannot be opened or lacks a function.
const TCairoLibrary& CairoLibrary();

}  // namespace platform

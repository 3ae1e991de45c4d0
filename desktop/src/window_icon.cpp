#include "window_icon.hpp"

#include <gdk/gdk.h>

#include <cmath>

namespace qv::desktop {

GdkPixbuf* windowIcon() {
  constexpr int kSize = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  // The logo is drawn on a 48-unit square: a rounded tile in the accent colour with a keyhole.
  cairo_scale(cr, kSize / 48.0, kSize / 48.0);
  constexpr double x = 4, y = 4, side = 40, radius = 12;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + side - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + side - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x5b / 255.0, 0x5b / 255.0, 0xd6 / 255.0);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 24, 20, 6, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_move_to(cr, 21.5, 24);
  cairo_line_to(cr, 26.5, 24);
  cairo_line_to(cr, 28, 35);
  cairo_line_to(cr, 20, 35);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace qv::desktop

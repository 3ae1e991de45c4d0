/*
 * Draws the logo with cairo and gives it out as a pixbuf or writes it to a PNG or SVG file.
 * drawLogo alone knows the shape, and windowIcon and writeLogo both go through it, by way of
 * drawnImage when they need pixels.
 */
#include "window_icon.hpp"

#include <cairo-svg.h>
#include <gdk/gdk.h>

#include <cmath>
#include <string>

#include "quorvane/encoding/error.hpp"

namespace qv::desktop {
namespace {

constexpr double kUnits = 48;

// The logo on a 48-unit square scaled to `size`: a rounded tile in the accent colour with a keyhole.
void drawLogo(cairo_t* cr, double size) {
  // At size 32 the factor is 32 / 48, so the 40-unit tile becomes about 26.7 pixels wide.
  cairo_scale(cr, size / kUnits, size / kUnits);
  constexpr double x = 4, y = 4, side = 40, radius = 12;
  cairo_new_sub_path(cr);
  // Cairo joins the end of each arc to the start of the next with a straight line, so the tile's
  // sides need no calls of their own.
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
  // The stem starts at 24, above the circle's lower edge at 20 + 6 = 26, so the two parts overlap
  // without a gap.
  cairo_move_to(cr, 21.5, 24);
  cairo_line_to(cr, 26.5, 24);
  cairo_line_to(cr, 28, 35);
  cairo_line_to(cr, 20, 35);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The caller owns the returned surface and has to destroy it.
cairo_surface_t* drawnImage(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  drawLogo(cr, size);
  cairo_destroy(cr);
  return surface;
}

}  // namespace

GdkPixbuf* windowIcon() {
  constexpr int kSize = 32;
  cairo_surface_t* surface = drawnImage(kSize);
  // The pixbuf gets its own copy of the pixels, so the surface can go right after.
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return icon;
}

void writeLogo(const std::filesystem::path& file, int size) {
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (size == 0) {
    cairo_surface_t* surface = cairo_svg_surface_create(file.c_str(), kUnits, kUnits);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    drawLogo(cr, kUnits);
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so a failed write shows in the status, which has
    // to be read before the surface is destroyed.
    cairo_surface_finish(surface);
    status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  } else {
    cairo_surface_t* surface = drawnImage(size);
    status = cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
  }
  if (status != CAIRO_STATUS_SUCCESS)
    throw Failure("Cannot write the icon " + file.string() + ": " + cairo_status_to_string(status) + ".");
}

}  // namespace qv::desktop

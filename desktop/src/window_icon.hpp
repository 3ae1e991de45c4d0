#pragma once
// The logo: one cairo drawing that gives the window's icon (32 x 32 RGBA) and the icon files of the
// installed package (PNG images of any size and a scalable SVG, written by `quorvane --write-icon`).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

namespace qv::desktop {

/// A new 32 x 32 RGBA picture of the logo (the caller owns the reference).
GdkPixbuf* windowIcon();

/// Writes the logo to `file`: a size x size PNG image, or an SVG drawing of 48 x 48 units when `size` is 0.
/// A Failure names the file when it cannot be written.
void writeLogo(const std::filesystem::path& file, int size);

}  // namespace qv::desktop

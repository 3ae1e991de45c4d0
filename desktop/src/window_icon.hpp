#pragma once
// The window's icon: the logo of the start screens drawn at 32 x 32 (RGBA).

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qv::desktop {

/// A new 32 x 32 RGBA picture of the logo (the caller owns the reference).
GdkPixbuf* windowIcon();

}  // namespace qv::desktop

// Draws the caption glyphs of the web window skin (resources/skin/web/*.png).
// Not part of the build: run "SkinIcons OUTPUT_FOLDER" after changing a
// glyph (build target vistra_skin_icons).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Stroke colour of the dark glyphs as RGB fractions, each a byte over 255.
constexpr double kGlyph[3] = {0x3C / 255.0, 0x41 / 255.0, 0x48 / 255.0};

// Renders one square ARGB32 image, 'size' pixels wide, through 'draw' and writes it as PNG. The
// new surface starts transparent, so only what draw paints shows. Returns false, after printing a
// message, when the write fails.
bool Save(const std::string& path, int size, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* context = cairo_create(surface);
  draw(context);
  cairo_destroy(context);
  const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!saved) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return saved;
}

void Stroke(cairo_t* context, const double* rgb) {
  cairo_set_source_rgb(context, rgb[0], rgb[1], rgb[2]);
  cairo_set_line_width(context, 1.0);
  cairo_stroke(context);
}

// Diagonals look thinner than straight lines of the same width.
void Cross(cairo_t* context, const double* rgb) {
  cairo_move_to(context, 1, 1);
  cairo_line_to(context, 11, 11);
  cairo_move_to(context, 11, 1);
  cairo_line_to(context, 1, 11);
  // Width 1.25 instead of Stroke's 1.0; the round caps soften the four ends.
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgb(context, rgb[0], rgb[1], rgb[2]);
  cairo_set_line_width(context, 1.25);
  cairo_stroke(context);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: SkinIcons OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const double white[3] = {1, 1, 1};
  bool ok = true;
  // A y of 6.5 centres the 1-pixel line on one pixel row instead of spreading it over two.
  ok &= Save(folder + "min.png", 12, [](cairo_t* c) {
    cairo_move_to(c, 1, 6.5);
    cairo_line_to(c, 11, 6.5);
    Stroke(c, kGlyph);
  });
  ok &= Save(folder + "max.png", 12, [](cairo_t* c) {
    // The .5 offsets put the 1-pixel edges on whole pixel rows and columns, and 1.5 + 9 = 10.5
    // leaves a margin inside the 12-pixel image.
    cairo_rectangle(c, 1.5, 1.5, 9, 9);
    Stroke(c, kGlyph);
  });
  ok &= Save(folder + "restore.png", 12, [](cairo_t* c) {
    // A front square 7 wide, and the visible top-right part of a second square shifted 2 up and 2
    // right. That path starts on the front square's top edge and ends on its right edge at x 8.5.
    cairo_rectangle(c, 1.5, 3.5, 7, 7);
    Stroke(c, kGlyph);
    cairo_move_to(c, 3.5, 3.5);
    cairo_line_to(c, 3.5, 1.5);
    cairo_line_to(c, 10.5, 1.5);
    cairo_line_to(c, 10.5, 8.5);
    cairo_line_to(c, 8.5, 8.5);
    Stroke(c, kGlyph);
  });
  ok &= Save(folder + "close.png", 12, [](cairo_t* c) { Cross(c, kGlyph); });
  // The same cross in white for the hover state.
  ok &= Save(folder + "close_hot.png", 12, [&white](cairo_t* c) { Cross(c, white); });
  ok &= Save(folder + "logo.png", 16, [](cairo_t* c) {
    const double blue[3] = {0x2F / 255.0, 0x6F / 255.0, 0xEB / 255.0};
    // A blue disc of radius 7 in the 16-pixel image, overlaid in translucent white with an ellipse
    // and a horizontal line.
    cairo_arc(c, 8, 8, 7, 0, 2 * M_PI);
    cairo_set_source_rgb(c, blue[0], blue[1], blue[2]);
    cairo_fill(c);
    cairo_set_source_rgba(c, 1, 1, 1, 0.9);
    cairo_set_line_width(c, 1.1);
    cairo_save(c);
    cairo_translate(c, 8, 8);
    cairo_scale(c, 3, 7);
    cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
    // The ellipse path is built under a 3×7 scale but stroked after cairo_restore, so its line
    // width is not stretched.
    cairo_restore(c);
    cairo_stroke(c);
    cairo_move_to(c, 1.5, 8);
    cairo_line_to(c, 14.5, 8);
    cairo_stroke(c);
  });
  // Exit code 0 when every image was written, 1 when any write failed, 2 for wrong usage.
  return ok ? 0 : 1;
}

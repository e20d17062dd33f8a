/*
 * Finds what a page draws that looks like writing without being text, and renders pieces of the
 * page as pictures. new_ink_device wraps another MuPDF device: while a page runs through it, its
 * callbacks record shapes, pictures and glyphs in a Collected and pass the calls on. take_ink then
 * turns the record into a PageInk, grouping letter shapes into rows and merging these with the
 * pictures into a few areas. It must be called after the page has run and before the device is
 * dropped. PageDrawing keeps that PageInk and renders from a display list that is built once and
 * reused.
 */
#include "document/drawn_ink.h"

#include "document/mupdf_support.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

namespace celanto {

using namespace mupdf;

namespace {

// Past this many shapes a page is a drawing (a map, a chart): its letter
// shapes are read as one area instead of being put in rows.
constexpr size_t MAX_ROW_SHAPES = 4000;

// A picture smaller than this (points, pixels) holds no readable word.
constexpr double MIN_PICTURE_WIDTH = 20;
constexpr double MIN_PICTURE_HEIGHT = 6;
constexpr int MIN_PICTURE_PIXELS = 6;

// Letters are between 3 and 120 points high, at most twice as wide as high
// ("W") and not as thin as a rule: a table's borders and a text's underline
// are not letter-sized, a vertical stroke has no width.
bool letter_sized(const fz_rect& r)
{
    // A shape 10 points high passes with a width from 0.5 to 20. Below a height of 6 the fixed
    // minimum of 0.3 is the stricter one: at 4 points high, 5% would be just 0.2. An inverted box
    // has a negative size and fails.
    const double width = double(r.x1) - r.x0;
    const double height = double(r.y1) - r.y0;
    return height >= 3 && height <= 120 && width <= 2 * height && width >= 0.05 * height && width >= 0.3;
}

// The record of one page pass. It lives on the heap apart from InkDevice because MuPDF allocates
// the device as plain memory and runs no C++ constructors on it.
struct Collected {
    // What each glyph's name says it is, by font and glyph; 0 when it has
    // no name that says a character.
    std::map<std::pair<fz_font*, int>, int> named;
    // Growth stops at 4001 entries, one more than MAX_ROW_SHAPES, so that rows_of_letters can
    // still see that the limit was passed.
    std::vector<PageRect> letter_shapes;
    std::vector<PageRect> pictures;
    std::vector<DrawnGlyph> glyphs;
    // Counts text items that carry a character, whether or not they have a glyph of their own.
    int visible = 0;
    int invisible = 0;
    bool lost = false;  // a shape, picture or glyph could not be kept
};

// Gathers what a page draws and hands every call on to target, so that the
// page's content is read once for both.
struct InkDevice {
    // Must stay the first member: the callbacks receive an fz_device pointer and cast it to
    // InkDevice, which works only if both start at the same address.
    fz_device super;
    // Borrowed: it must stay alive while drawing calls arrive. Dropping this device neither closes
    // nor drops it, so its creator has to do both.
    fz_device* target;
    Collected* out;  // owned; freed with the device
};

Collected& collected(fz_device* dev)
{
    return *reinterpret_cast<InkDevice*>(dev)->out;
}

fz_device* target(fz_device* dev)
{
    return reinterpret_cast<InkDevice*>(dev)->target;
}

PageRect page_rect(const fz_rect& r)
{
    return {r.x0, r.y0, r.x1, r.y1};
}

// The callbacks run inside MuPDF's error frames: nothing may throw out of
// them. A failed allocation loses a shape, and what is lost could be
// writing: the page is then marked, and take_ink has the whole page read.
template <typename Container, typename Value>
void keep(Collected& out, Container& container, Value&& value)
{
    try {
        container.push_back(std::forward<Value>(value));
    } catch (...) {
        out.lost = true;
    }
}

// The box of each sub-path: the letters of outlined text are separate
// sub-paths even when one path holds a whole line.
struct SubpathWalk {
    fz_matrix ctm;
    float pen;  // half the stroke's width, page space; 0 for a fill
    // Page space, and meaningful only while open is true.
    fz_rect box;
    bool open;
    Collected* out;

    void close_current()
    {
        // The pen is added on all four sides. A vertical stroke from (10, 10) to (10, 20) with a
        // pen of 0.5 becomes 1 wide and 11 high and counts as a letter; without the pen its width
        // of 0 would rule it out.
        const fz_rect inked{box.x0 - pen, box.y0 - pen, box.x1 + pen, box.y1 + pen};
        if (open && letter_sized(inked) && out->letter_shapes.size() <= MAX_ROW_SHAPES)
            keep(*out, out->letter_shapes, page_rect(inked));
        open = false;
    }
    void add(float x, float y)
    {
        // Points are transformed before they are bounded, so the box is upright on the page even
        // when the path is rotated.
        const fz_point p = fz_transform_point(fz_make_point(x, y), ctm);
        if (!open) {
            box = {p.x, p.y, p.x, p.y};
            open = true;
            return;
        }
        box = fz_include_point_in_rect(box, p);
    }
};

SubpathWalk& walk_of(void* arg)
{
    return *static_cast<SubpathWalk*>(arg);
}

// A moveto begins a new sub-path, so the one before it is judged first.
void walk_moveto(fz_context*, void* arg, float x, float y)
{
    walk_of(arg).close_current();
    walk_of(arg).add(x, y);
}

void walk_lineto(fz_context*, void* arg, float x, float y)
{
    walk_of(arg).add(x, y);
}

// A Bézier curve lies within the hull of its end and control points, so adding them all gives a
// box that is sure to hold the curve, if sometimes a little too large. The starting point is
// already in the box.
void walk_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    walk_of(arg).add(x1, y1);
    walk_of(arg).add(x2, y2);
    walk_of(arg).add(x3, y3);
}

// Closing draws a line back to a point that is already in the box, so nothing changes. The
// sub-path is judged at the next moveto or rectangle, or at the end of add_path.
void walk_closepath(fz_context*, void*) {}

void walk_quadto(fz_context*, void* arg, float x1, float y1, float x2, float y2)
{
    walk_of(arg).add(x1, y1);
    walk_of(arg).add(x2, y2);
}

// A rectangle is a sub-path of its own. All four corners are needed because ctm may rotate: a unit
// square turned by 45 degrees has two opposite corners at the same x, which alone would give a
// width of 0 instead of 1.41.
void walk_rectto(fz_context*, void* arg, float x1, float y1, float x2, float y2)
{
    walk_of(arg).close_current();
    walk_of(arg).add(x1, y1);
    walk_of(arg).add(x2, y2);
    walk_of(arg).add(x1, y2);
    walk_of(arg).add(x2, y1);
    walk_of(arg).close_current();
}

void add_path(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm, float pen)
{
    // The null entries are MuPDF's two shortened curve forms, which it passes to walk_curveto when
    // they are not set.
    static const fz_path_walker walker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                          walk_quadto, nullptr,     nullptr,      walk_rectto};
    SubpathWalk walk{ctm, pen, fz_empty_rect, false, &collected(dev)};
    fz_walk_path(ctx, path, &walker, &walk);
    // No moveto follows the last sub-path, so it has to be judged here. A path with a single
    // outline would otherwise leave no shape at all.
    walk.close_current();
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params)
{
    add_path(ctx, dev, path, ctm, 0);
    fz_fill_path(ctx, target(dev), path, even_odd, ctm, cs, color, alpha, params);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_stroke_path(ctx, target(dev), path, stroke, ctm, cs, color, alpha, params);
    // A stroked line is as wide as its pen: the stem of an "I" drawn as
    // one line has no width of its own.
    const float pen = stroke ? stroke->linewidth / 2 * fz_matrix_expansion(ctm) : 0;
    // A line width of 2 under a matrix that enlarges three times gives a pen of 3. A value that is
    // not finite would spoil the box, so it is replaced by 0.
    add_path(ctx, dev, path, ctm, std::isfinite(pen) ? std::max(pen, 0.0f) : 0.0f);
}

// Two embedded fonts can share a name and still number their glyphs differently, so the digest of
// the data is added, as a slash and 32 hex digits. A font without a buffer has no data to hash and
// is known by its name alone.
QByteArray font_identity(fz_context* ctx, fz_font* font)
{
    QByteArray identity = fz_font_name(ctx, font);
    if (font->buffer) {
        unsigned char digest[16];
        fz_font_digest(ctx, font, digest);
        identity += '/' + QByteArray(reinterpret_cast<const char*>(digest), int(sizeof digest)).toHex();
    }
    return identity;
}

// The name is looked up once per font and glyph; later calls return the stored answer. A glyph
// named "A" gives 65, one named "37" gives 0.
int character_named(fz_context* ctx, Collected& out, fz_font* font, int glyph)
{
    const auto [at, inserted] = out.named.try_emplace({font, glyph}, 0);
    if (inserted) {
        char name[64] = {0};
        fz_get_glyph_name(ctx, font, glyph, name, int(sizeof name));
        // Fonts without names give the glyph's number, which says nothing.
        const int named =
            name[0] && !std::isdigit(static_cast<unsigned char>(name[0])) ? fz_unicode_from_glyph_name_strict(name) : 0;
        // U+FFFD is the replacement character and identifies nothing, so it is treated like a
        // missing name.
        at->second = named == 0xFFFD ? 0 : named;
    }
    return at->second;
}

void add_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    Collected& out = collected(dev);
    for (const fz_text_span* span = text->head; span; span = span->next) {
        const bool type3 = fz_font_t3_procs(ctx, span->font) != nullptr;
        QByteArray font;  // found for the first glyph that needs it
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            // Counted before the glyph is looked at: a ligature that stands for two characters
            // adds 2 here, though a single glyph is drawn.
            if (item.ucs >= 0)
                ++out.visible;
            if (item.gid < 0)
                continue;  // the further characters of a ligature
            if (type3) {
                // Whatever its text says, a Type 3 glyph is a little drawing.
                fz_matrix trm = span->trm;
                // The span's matrix is shared by its glyphs, while the position belongs to the
                // item. It has to be put in before ctm is applied, or all the boxes of a span
                // would fall on one spot.
                trm.e = item.x;
                trm.f = item.y;
                const fz_rect box = fz_bound_glyph(ctx, span->font, item.gid, fz_concat(trm, ctm));
                if (letter_sized(box) && out.letter_shapes.size() <= MAX_ROW_SHAPES)
                    keep(out, out.letter_shapes, page_rect(box));
                continue;
            }
            // If memory runs out in here, the glyph is still recorded below, perhaps with an empty
            // font, instead of the exception passing through MuPDF's frames.
            try {
                // The test for ucs > 0 matters because character_named returns 0 for a glyph
                // without a telling name: a character of 0 would otherwise match it and seem
                // confirmed.
                if (item.ucs > 0 && character_named(ctx, out, span->font, item.gid) == item.ucs)
                    continue;  // its name vouches for it
                if (font.isEmpty())
                    font = font_identity(ctx, span->font);
            } catch (...) {
            }
            const fz_point origin = fz_transform_point(fz_make_point(item.x, item.y), ctm);
            // MuPDF gives an item without a character of its own a ucs of -1. It is stored as 0,
            // since a negative value would turn into a huge char32_t.
            keep(out, out.glyphs,
                 DrawnGlyph{font, item.gid, char32_t(std::max(0, item.ucs)), QPointF(origin.x, origin.y)});
        }
    }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params)
{
    add_text(ctx, dev, text, ctm);
    fz_fill_text(ctx, target(dev), text, ctm, cs, color, alpha, params);
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    add_text(ctx, dev, text, ctm);
    fz_stroke_text(ctx, target(dev), text, stroke, ctm, cs, color, alpha, params);
}

// Such text leaves no ink, so its items are counted but no glyphs are recorded.
void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    for (const fz_text_span* span = text->head; span; span = span->next)
        collected(dev).invisible += span->len;
    fz_ignore_text(ctx, target(dev), text, ctm);
}

void add_picture(fz_device* dev, const fz_image* image, fz_matrix ctm)
{
    // MuPDF draws an image into the unit square, so the transformed square is the picture's place
    // on the page. Both sizes have to pass: a 1 by 1 pixel image stretched to 400 points is a
    // plain patch of colour and is left out.
    const fz_rect box = fz_transform_rect(fz_unit_rect, ctm);
    if (double(box.x1) - box.x0 >= MIN_PICTURE_WIDTH && double(box.y1) - box.y0 >= MIN_PICTURE_HEIGHT &&
        image->w >= MIN_PICTURE_PIXELS && image->h >= MIN_PICTURE_PIXELS)
        keep(collected(dev), collected(dev).pictures, page_rect(box));
}

void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params params)
{
    add_picture(dev, image, ctm);
    fz_fill_image(ctx, target(dev), image, ctm, alpha, params);
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params params)
{
    add_picture(dev, image, ctm);
    fz_fill_image_mask(ctx, target(dev), image, ctm, cs, color, alpha, params);
}

// The calls that draw nothing of their own are handed on as they come.
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_path(ctx, target(dev), path, even_odd, ctm, scissor);
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_path(ctx, target(dev), path, stroke, ctm, scissor);
}

// Text used as a clip is added to neither character count.
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_text(ctx, target(dev), text, ctm, scissor);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_text(ctx, target(dev), text, stroke, ctm, scissor);
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    fz_fill_shade(ctx, target(dev), shade, ctm, alpha, params);
}

void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_image_mask(ctx, target(dev), image, ctm, scissor);
}

void pop_clip(fz_context* ctx, fz_device* dev)
{
    fz_pop_clip(ctx, target(dev));
}

void begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                fz_color_params params)
{
    fz_begin_mask(ctx, target(dev), area, luminosity, cs, bc, params);
}

void end_mask(fz_context* ctx, fz_device* dev)
{
    fz_end_mask(ctx, target(dev));
}

void begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                 int blendmode, float alpha)
{
    fz_begin_group(ctx, target(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void end_group(fz_context* ctx, fz_device* dev)
{
    fz_end_group(ctx, target(dev));
}

// The target's answer must be returned: a value other than 0 tells MuPDF that the tile is already
// held and its content need not be sent again.
int begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
               int id)
{
    return fz_begin_tile_id(ctx, target(dev), area, view, xstep, ystep, ctm, id);
}

void end_tile(fz_context* ctx, fz_device* dev)
{
    fz_end_tile(ctx, target(dev));
}

void render_flags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    fz_render_flags(ctx, target(dev), set, clear);
}

void set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces)
{
    fz_set_default_colorspaces(ctx, target(dev), spaces);
}

void begin_layer(fz_context* ctx, fz_device* dev, const char* name)
{
    fz_begin_layer(ctx, target(dev), name);
}

void end_layer(fz_context* ctx, fz_device* dev)
{
    fz_end_layer(ctx, target(dev));
}

// MuPDF frees the device's own memory after this callback, so just the Collected is deleted here.
void drop_ink_device(fz_context*, fz_device* dev)
{
    delete reinterpret_cast<InkDevice*>(dev)->out;
}

PageRect united(const PageRect& a, const PageRect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// For a box outside bounds the result is inverted, with x0 beyond x1 or y0 beyond y1. merge_areas
// clips first and then removes empty boxes.
PageRect clipped(const PageRect& r, const PageRect& bounds)
{
    return {std::max(r.x0, bounds.x0), std::max(r.y0, bounds.y0), std::min(r.x1, bounds.x1), std::min(r.y1, bounds.y1)};
}

// Follows the parents up to the entry that is its own parent. On the way each visited entry is
// pointed at its grandparent, which shortens later searches.
int find_root(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i)
        i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

}  // namespace

// Links shapes that stand side by side into groups with a union-find structure, then gives one box
// for each group that is large enough. Links carry over: if A is near B and B is near C, all three
// share a row however far A is from C.
std::vector<PageRect> rows_of_letters(std::vector<PageRect> shapes)
{
    if (shapes.empty())
        return {};
    // Besides giving a drawing one area, this keeps the pairwise comparison below from growing
    // without limit.
    if (shapes.size() > MAX_ROW_SHAPES)
        return {std::accumulate(shapes.begin() + 1, shapes.end(), shapes.front(), united)};
    std::sort(shapes.begin(), shapes.end(), [](const PageRect& a, const PageRect& b) { return a.x0 < b.x0; });
    std::vector<int> parent(shapes.size());
    std::iota(parent.begin(), parent.end(), 0);
    constexpr double MAX_GAP = 1.5;  // letter heights between neighbours of a row
    for (size_t i = 0; i < shapes.size(); ++i) {
        const PageRect& a = shapes[i];
        for (size_t j = i + 1; j < shapes.size(); ++j) {
            const PageRect& b = shapes[j];
            // No letter is taller than 120 points, so no allowed gap exceeds 1.5 * 120 = 180. The
            // limit must follow the maximum height in letter_sized if that changes, or rows of
            // tall letters would be cut.
            if (b.x0 - a.x1 > MAX_GAP * 120)
                break;  // sorted by left edge: no later shape is near
            const double tallest = std::max(a.height(), b.height());
            const double overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            // Neighbours must overlap vertically by at least half the lower one's height. For
            // letters 10 and 12 points high that means an overlap of at least 5 and a gap of at
            // most 18. Overlapping shapes have a negative gap and pass.
            if (overlap < 0.5 * std::min(a.height(), b.height()) || b.x0 - a.x1 > MAX_GAP * tallest)
                continue;
            parent[size_t(find_root(parent, int(j)))] = find_root(parent, int(i));
        }
    }
    // Both vectors are indexed by a group's root. Entries that are not a root keep a count of 0
    // and are dropped by the minimum below.
    std::vector<PageRect> boxes(shapes.size());
    std::vector<int> members(shapes.size(), 0);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const size_t root = size_t(find_root(parent, int(i)));
        // The first member replaces the default box; uniting with that box could stretch the row
        // towards a place where nothing was drawn.
        boxes[root] = members[root]++ == 0 ? shapes[i] : united(boxes[root], shapes[i]);
    }
    std::vector<PageRect> rows;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (members[i] < MIN_SHAPES_IN_A_ROW)
            continue;
        // Margins keep accents and descenders in the picture the engine
        // reads, and a letter at either end too thin to count as a shape.
        const double margin = std::max(2.0, boxes[i].height() / 3);
        const double side = std::max(2.0, boxes[i].height());
        // A row 12 points high grows by 4 above and below and by 12 at each end; one 3 points high
        // grows by 2 and 3. The result may reach past the page, which merge_areas corrects by
        // clipping.
        rows.push_back({boxes[i].x0 - side, boxes[i].y0 - margin, boxes[i].x1 + side, boxes[i].y1 + margin});
    }
    return rows;
}

// Clips the areas to bounds before comparing them, so that parts off the page cannot cause a
// merge.
std::vector<PageRect> merge_areas(std::vector<PageRect> areas, const PageRect& bounds)
{
    for (PageRect& area : areas)
        area = clipped(area, bounds);
    areas.erase(std::remove_if(areas.begin(), areas.end(), [](const PageRect& r) { return r.is_empty(); }),
                areas.end());
    constexpr double NEAR = 4;  // points
    bool merged = true;
    // The search restarts after each merge because the larger box may now touch an area that was
    // passed over before. It ends because each merge removes one area.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                const PageRect& a = areas[i];
                const PageRect& b = areas[j];
                // Two areas merge when the gap between them is under 4 points on both axes: 3
                // points apart they do, exactly 4 apart they do not.
                if (a.x0 - NEAR < b.x1 && b.x0 - NEAR < a.x1 && a.y0 - NEAR < b.y1 && b.y0 - NEAR < a.y1) {
                    areas[i] = united(a, b);
                    // The references a and b point into this vector, so they must not be used
                    // after the erase.
                    areas.erase(areas.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    // Four separate areas therefore come back as one. An empty list never gets to front(), since
    // it is not above the limit.
    if (areas.size() > size_t(MAX_INK_AREAS))
        return {std::accumulate(areas.begin() + 1, areas.end(), areas.front(), united)};
    return areas;
}

namespace mupdf {

DeviceHandle new_ink_device(fz_context* ctx, fz_device* forward_to)
{
    // The unique_ptr keeps ownership until the device exists, so a failed creation does not leak
    // the record. Releasing it after success leaves drop_ink_device as the one place that deletes
    // it.
    auto out = std::make_unique<Collected>();
    Collected* raw_out = out.get();
    fz_device* raw = call(ctx, [&] {
        auto* device = fz_new_derived_device(ctx, InkDevice);
        device->target = forward_to;
        device->out = raw_out;
        fz_device& d = device->super;
        // MuPDF reads hints and flags to decide what to send and how. They are copied once, so
        // later changes on forward_to do not show here.
        d.hints = forward_to->hints;
        d.flags = forward_to->flags;
        d.drop_device = drop_ink_device;
        // MuPDF skips a callback that is null. An entry missing from this list would make that
        // kind of content vanish from the target as well.
        d.fill_path = fill_path;
        d.stroke_path = stroke_path;
        d.clip_path = clip_path;
        d.clip_stroke_path = clip_stroke_path;
        d.fill_text = fill_text;
        d.stroke_text = stroke_text;
        d.clip_text = clip_text;
        d.clip_stroke_text = clip_stroke_text;
        d.ignore_text = ignore_text;
        d.fill_shade = fill_shade;
        d.fill_image = fill_image;
        d.fill_image_mask = fill_image_mask;
        d.clip_image_mask = clip_image_mask;
        d.pop_clip = pop_clip;
        d.begin_mask = begin_mask;
        d.end_mask = end_mask;
        d.begin_group = begin_group;
        d.end_group = end_group;
        d.begin_tile = begin_tile;
        d.end_tile = end_tile;
        d.render_flags = render_flags;
        d.set_default_colorspaces = set_default_colorspaces;
        d.begin_layer = begin_layer;
        d.end_layer = end_layer;
        return &device->super;
    });
    static_cast<void>(out.release());  // the device frees it
    return DeviceHandle(raw);
}

// Moves the shapes and glyphs out of the device, so it gives a full result just once per device.
PageInk take_ink(fz_device* ink_device, const PageRect& bounds)
{
    Collected& found = collected(ink_device);
    PageInk ink;
    std::vector<PageRect> areas = rows_of_letters(std::move(found.letter_shapes));
    areas.insert(areas.end(), found.pictures.begin(), found.pictures.end());
    ink.text_like_areas = merge_areas(std::move(areas), bounds);
    if (found.lost) {
        qWarning().noquote() << QStringLiteral(
            "Disegno della pagina non registrato per intero: la pagina sarà letta tutta");
        // Nothing tells where a lost shape lay, so the whole page replaces the areas that were
        // found.
        ink.text_like_areas = {bounds};
    }
    ink.unnamed_glyphs = std::move(found.glyphs);
    ink.visible_characters = found.visible;
    ink.invisible_characters = found.invisible;
    return ink;
}

}  // namespace mupdf

struct PageDrawing::Impl {
    // Not owned: the document must outlive this object, because render goes back to it for the
    // page.
    PdfDocument* document = nullptr;
    int page = 0;
    PageInk ink;
    // Drawn from when a piece of the page is first rendered.
    mutable DisplayListHandle list;
};

PageDrawing::PageDrawing(PdfDocument& document, int page, PageInk ink) : d(std::make_unique<Impl>())
{
    d->document = &document;
    d->page = page;
    d->ink = std::move(ink);
}

// A moved-from object has no Impl left and may only be destroyed or assigned to.
PageDrawing::PageDrawing(PageDrawing&&) noexcept = default;
PageDrawing& PageDrawing::operator=(PageDrawing&&) noexcept = default;
PageDrawing::~PageDrawing() = default;

const PageInk& PageDrawing::ink() const
{
    return d->ink;
}

QImage PageDrawing::render(const PageRect& area, double scale, QPointF* origin) const
{
    fz_context* ctx = context();
    const fz_matrix ctm = fz_scale(float(scale), float(scale));
    const fz_irect box = fz_round_rect(
        fz_transform_rect(fz_make_rect(float(area.x0), float(area.y0), float(area.x1), float(area.y1)), ctm));
    // Widened to 64 bits before multiplying, since 50000 by 50000 pixels would overflow an int.
    // The check comes before the page is loaded or the pixmap allocated.
    const qint64 pixels = qint64(std::max(0, box.x1 - box.x0)) * qint64(std::max(0, box.y1 - box.y0));
    if (pixels > MAX_RENDER_PIXELS)
        throw PageTooLargeError(d->page, pixels);
    if (pixels == 0)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Area vuota"));
    if (!d->list) {
        // The lock covers loading the page and building the list. The handle is declared after the
        // lock and thus destroyed before it, so the page is also dropped while the document is
        // locked.
        std::lock_guard<std::mutex> lock(d->document->impl().mutex);
        PageHandle handle(call(ctx, [&] { return fz_load_page(ctx, d->document->impl().doc.get(), d->page); }));
        fz_page* p = handle.get();
        d->list.reset(call(ctx, [&] { return fz_new_display_list_from_page(ctx, p); }));
    }
    fz_display_list* list = d->list.get();
    check_glyph_pictures(ctx, list, ctm, d->page);
    // Without an alpha channel each pixel takes three bytes, which is what Format_RGB888 and the
    // row copy below expect.
    PixmapHandle pixmap(call(ctx, [&] { return fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0); }));
    fz_pixmap* pix = pixmap.get();
    // A new pixmap holds undefined samples, and pages seldom paint their own background; 255 in
    // each channel makes it white.
    call(ctx, [&] { fz_clear_pixmap_with_value(ctx, pix, 255); });
    DeviceHandle device(call(ctx, [&] { return fz_new_draw_device(ctx, fz_identity, pix); }));
    fz_device* dev = device.get();
    call(ctx, [&] {
        // The scale is applied here and not in the device, which has the identity matrix. The box
        // is already in scaled pixels, so it serves as the limit of what to draw.
        fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(box), nullptr);
        // Closing lets the device finish pending work, so it has to come before the samples are
        // read.
        fz_close_device(ctx, dev);
    });
    const int width = fz_pixmap_width(ctx, pix);
    const int height = fz_pixmap_height(ctx, pix);
    const int stride = fz_pixmap_stride(ctx, pix);
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    QImage image(width, height, QImage::Format_RGB888);
    // Copied row by row because QImage pads its lines to 4 bytes: a picture 5 pixels wide has 15
    // bytes of samples in a line of 16.
    for (int y = 0; y < height; ++y)
        std::copy_n(samples + ptrdiff_t(y) * stride, size_t(width) * 3, image.scanLine(y));
    // Taken from the rounded box and not from area: a left edge of 10.3 at scale 2 is 20.6 pixels,
    // the box starts at 20, and the origin is 10.
    if (origin)
        *origin = QPointF(box.x0 / scale, box.y0 / scale);
    return image;
}

}  // namespace celanto

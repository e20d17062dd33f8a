#include "document/page_redaction.h"

#include "document/mupdf_support.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <optional>
#include <set>
#include <thread>

namespace celanto {

using namespace mupdf;

namespace {

// The source as it was opened, written again without encryption, so that
// the copy opens without asking.
QByteArray document_bytes(PdfDocument& source)
{
    fz_context* ctx = context();
    std::lock_guard<std::mutex> lock(source.impl().mutex);
    pdf_document* pdf = pdf_document_from_fz_document(ctx, source.impl().doc.get());
    if (!pdf)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Il documento non è un PDF"));
    pdf_write_options options = pdf_default_write_options;
    options.do_encrypt = PDF_ENCRYPT_NONE;
    const pdf_write_options* o = &options;
    fz_buffer* raw_buffer = call(ctx, [&] { return fz_new_buffer(ctx, 64 * 1024); });
    BufferHandle buffer(raw_buffer);
    fz_output* raw_out = call(ctx, [&] { return fz_new_output_with_buffer(ctx, raw_buffer); });
    OutputHandle out(raw_out);
    call(ctx, [&] {
        pdf_write_document(ctx, pdf, raw_out, o);
        fz_close_output(ctx, raw_out);
    });
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, raw_buffer, &data);
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Makes every dictionary written inside the resources of page (fonts,
// colour spaces' functions, shadings, forms' resources in turn) an object of
// its own. MuPDF 1.21 finds a font or colour space it loaded before by its
// dictionary: by number when it is an object of its own, otherwise by
// comparing it with every such dictionary it holds, under its allocation
// lock; when two are equal, the comparison looks their objects up in the
// cross-reference table, which a document being redacted may have to grow,
// and growing it takes that lock again. Numbered, they are never compared.
void number_inner_dictionaries(fz_context* ctx, pdf_document* doc, int number)
{
    pdf_obj* resources = call(ctx, [&] {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, number);
        return pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    });
    const auto numbered = [&](pdf_obj* value) { return call(ctx, [&] { return pdf_add_object(ctx, doc, value); }); };
    std::set<int> seen;
    // A list, not recursion: a damaged file may nest without end.
    std::vector<pdf_obj*> todo{resources};
    while (!todo.empty()) {
        pdf_obj* obj = todo.back();
        todo.pop_back();
        if (pdf_is_indirect(ctx, obj)) {
            if (!seen.insert(pdf_to_num(ctx, obj)).second)
                continue;
            obj = call(ctx, [&] { return pdf_resolve_indirect(ctx, obj); });
        }
        if (pdf_is_dict(ctx, obj)) {
            // Resources reach no page, unless the file is damaged.
            pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages)) ||
                pdf_name_eq(ctx, type, PDF_NAME(Catalog)))
                continue;
            const int count = pdf_dict_len(ctx, obj);
            for (int i = 0; i < count; ++i) {
                pdf_obj* value = pdf_dict_get_val(ctx, obj, i);
                if (pdf_is_dict(ctx, value) && !pdf_is_indirect(ctx, value)) {
                    pdf_obj* ref = numbered(value);
                    pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
                    call(ctx, [&] { pdf_dict_put_drop(ctx, obj, key, ref); });
                    value = ref;
                }
                todo.push_back(value);
            }
        } else if (pdf_is_array(ctx, obj)) {
            const int count = pdf_array_len(ctx, obj);
            for (int i = 0; i < count; ++i) {
                pdf_obj* value = pdf_array_get(ctx, obj, i);
                if (pdf_is_dict(ctx, value) && !pdf_is_indirect(ctx, value)) {
                    pdf_obj* ref = numbered(value);
                    call(ctx, [&] { pdf_array_put_drop(ctx, obj, i, ref); });
                    value = ref;
                }
                todo.push_back(value);
            }
        }
    }
}

void redact_one_page(fz_context* ctx, pdf_document* doc, int number, const std::vector<PageRect>& areas)
{
    fz_page* raw_page = call(ctx, [&] { return fz_load_page(ctx, &doc->super, number); });
    PageHandle page(raw_page);
    pdf_page* pdf_page = pdf_page_from_fz_page(ctx, raw_page);
    if (!pdf_page)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Pagina %1 non PDF").arg(number + 1));
    for (const PageRect& area : areas) {
        const fz_rect rect{float(area.x0), float(area.y0), float(area.x1), float(area.y1)};
        call(ctx, [&] {
            pdf_annot* annot = pdf_create_annot(ctx, pdf_page, PDF_ANNOT_REDACT);
            pdf_set_annot_rect(ctx, annot, rect);
            pdf_update_annot(ctx, annot);
            pdf_drop_annot(ctx, annot);
        });
    }
    pdf_redact_options options{};
    options.black_boxes = 1;
    options.image_method = PDF_REDACT_IMAGE_PIXELS;
    pdf_redact_options* o = &options;
    call(ctx, [&] { pdf_redact_page(ctx, doc, pdf_page, o); });
}

// Collects the boxes of the paths a page fills or strokes.
struct PathBox {
    fz_rect box;
    bool filled = false;
    // One straight line or one rectangle: a rule, a table's border, a bar
    // behind a line of text. Its shape is all it shows.
    bool plain = false;
    // The path's own extent, without the stroke's width and mitres, which
    // MuPDF bounds generously.
    fz_rect extent;
};

// The shape of a path, as far as telling a plain one: its moves, curves and
// first points. MuPDF gives a rectangle as a move, three lines and a close
// when the walker has no rectangle step.
struct PathShape {
    int moves = 0;
    int curves = 0;
    int points = 0;  // all the points, the move's included
    fz_point first[5] = {};
};

void shape_point(PathShape& shape, float x, float y)
{
    if (shape.points < 5)
        shape.first[shape.points] = {x, y};
    ++shape.points;
}
void shape_move(fz_context*, void* arg, float x, float y)
{
    auto& shape = *static_cast<PathShape*>(arg);
    ++shape.moves;
    shape_point(shape, x, y);
}
void shape_line(fz_context*, void* arg, float x, float y)
{
    shape_point(*static_cast<PathShape*>(arg), x, y);
}
void shape_curve(fz_context*, void* arg, float, float, float, float, float, float)
{
    ++static_cast<PathShape*>(arg)->curves;
}
void shape_close(fz_context*, void*) {}

// One straight line, or one rectangle with its sides along the page's (in
// the path's own space: a turned page turns it whole). A polyline of more
// pieces could hide its middle corners under a box.
bool is_plain(fz_context* ctx, const fz_path* path)
{
    static const fz_path_walker walker = {shape_move, shape_line, shape_curve, shape_close,
                                          nullptr,    nullptr,    nullptr,     nullptr};
    PathShape shape;
    fz_walk_path(ctx, path, &walker, &shape);
    if (shape.moves != 1 || shape.curves != 0)
        return false;
    if (shape.points == 2)
        return true;
    if (shape.points != 4 && !(shape.points == 5 && shape.first[4].x == shape.first[0].x &&
                               shape.first[4].y == shape.first[0].y))
        return false;
    // Each side along x or y, and the corners alternating between them.
    for (int i = 0; i < 4; ++i) {
        const fz_point from = shape.first[i];
        const fz_point to = shape.first[(i + 1) % 4];
        const bool along_x = from.y == to.y && from.x != to.x;
        const bool along_y = from.x == to.x && from.y != to.y;
        if (!(along_x || along_y))
            return false;
    }
    const bool first_along_x = shape.first[0].y == shape.first[1].y;
    const bool second_along_x = shape.first[1].y == shape.first[2].y;
    return first_along_x != second_along_x;
}

struct PathBoxes {
    fz_device super;
    std::vector<PathBox>* boxes;
    size_t limit;
    bool* lost;  // a box could not be recorded
};

// Runs inside MuPDF's error frames, where nothing may throw. A box that
// cannot be recorded is not dropped in silence: the collection is marked
// lost, and the page then counts as drawing under every area.
void add_box(PathBoxes* device, fz_rect box, bool filled, bool plain, fz_rect extent)
{
    if (*device->lost)
        return;
    if (device->boxes->size() >= device->limit) {
        *device->lost = true;
        return;
    }
    try {
        device->boxes->push_back({box, filled, plain, extent});
    } catch (...) {
        *device->lost = true;
    }
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*, const float*,
               float, fz_color_params)
{
    const fz_rect extent = fz_bound_path(ctx, path, nullptr, ctm);
    add_box(reinterpret_cast<PathBoxes*>(dev), extent, true, is_plain(ctx, path), extent);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params)
{
    // MuPDF bounds a stroke by its mitre limit, up to ten times the line's
    // width on every side: a table's border would meet the next row's
    // values. A plain shape's corners reach at most its width out.
    const fz_rect extent = fz_bound_path(ctx, path, nullptr, ctm);
    const bool plain = is_plain(ctx, path);
    const fz_rect box = plain ? fz_expand_rect(extent, std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm))
                              : fz_bound_path(ctx, path, stroke, ctm);
    add_box(reinterpret_cast<PathBoxes*>(dev), box, false, plain, extent);
}

}  // namespace

namespace {

using PageAreas = std::vector<std::pair<int, std::vector<PageRect>>>;

// What a redaction thread shares with the thread waiting for it. The
// redaction owns its copy and its bytes; a waiter that gives up only sets
// abandoned, and the last of the two to let go frees the rest.
struct RedactionRun {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;  // pages redacted, in order
    bool finished = false;
    bool abandoned = false;
    std::exception_ptr error;
    std::unique_ptr<PdfDocument> copy;
};

// Redaction threads started and not yet ended, their MuPDF context included.
std::atomic<int> running_redactions{0};

// Counts its thread out when the thread ends: made before the thread's
// MuPDF context, it is destroyed after it.
struct RunningRedaction {
    ~RunningRedaction() { --running_redactions; }
};

void run_redaction(const std::shared_ptr<RedactionRun>& run, const QByteArray& bytes, const QString& name,
                   const PageAreas& pages)
{
    thread_local RunningRedaction counted;
    (void)counted;
    std::unique_ptr<PdfDocument> copy;
    std::exception_ptr error;
    try {
        copy = PdfDocument::open_bytes(bytes, name);
        fz_context* ctx = context();
        std::lock_guard<std::mutex> lock(copy->impl().mutex);
        pdf_document* doc = pdf_document_from_fz_document(ctx, copy->impl().doc.get());
        if (!doc)
            throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Il documento non è un PDF"));
        for (const auto& [page, areas] : pages)
            number_inner_dictionaries(ctx, doc, page);
        for (const auto& [page, areas] : pages) {
            {
                std::lock_guard<std::mutex> state(run->mutex);
                if (run->abandoned)
                    break;
            }
            redact_one_page(ctx, doc, page, areas);
            {
                std::lock_guard<std::mutex> state(run->mutex);
                ++run->done;
            }
            run->changed.notify_all();
        }
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> state(run->mutex);
        run->error = error;
        if (!run->abandoned)
            run->copy = std::move(copy);
        run->finished = true;
    }
    run->changed.notify_all();
    // An abandoned copy is dropped here, on the thread that made it.
}

}  // namespace

int redactions_running()
{
    return running_redactions.load();
}

namespace {

// Whether every word of page in source that no area touches is in copy too,
// at its place.
bool keeps_what_is_not_hidden(PdfDocument& source, PdfDocument& copy, int page, const std::vector<PageRect>& areas)
{
    std::multimap<QString, PageRect> after;
    for (PdfWord& word : copy.structured_text(page, TextPurpose::Everything).words())
        after.emplace(std::move(word.text), word.box);
    constexpr double SLACK = 1.0;
    for (const PdfWord& word : source.structured_text(page, TextPurpose::Everything).words()) {
        const PageRect& box = word.box;
        const bool touched = std::any_of(areas.begin(), areas.end(), [&](const PageRect& area) {
            return box.x0 < area.x1 + SLACK && area.x0 - SLACK < box.x1 && box.y0 < area.y1 + SLACK &&
                   area.y0 - SLACK < box.y1;
        });
        if (touched)
            continue;
        const auto [first, last] = after.equal_range(word.text);
        const bool kept = std::any_of(first, last, [&](const auto& found) {
            return std::abs(found.second.x0 - box.x0) < SLACK && std::abs(found.second.y0 - box.y0) < SLACK;
        });
        if (!kept)
            return false;
    }
    return true;
}

}  // namespace

RedactedCopy redacted_copy(PdfDocument& source, const std::map<int, std::vector<PageRect>>& pages,
                           std::chrono::milliseconds page_limit)
{
    RedactedCopy result;
    PageAreas left(pages.begin(), pages.end());
    if (left.empty())
        return result;
    const auto give_up = [&](int page) {
        qWarning().noquote() << QStringLiteral("Oscuramento nel testo della pagina %1 oltre il tempo massimo (%2 s): "
                                               "la pagina sarà un'immagine")
                                    .arg(page + 1)
                                    .arg(double(page_limit.count()) / 1000.0);
        result.late_pages.insert(page);
    };
    // A limit of nothing lets no page through, however quick.
    if (page_limit.count() <= 0) {
        for (const auto& [page, areas] : left)
            give_up(page);
        return result;
    }
    const QByteArray bytes = document_bytes(source);
    const QString name = source.path();
    for (;;) {
        auto run = std::make_shared<RedactionRun>();
        ++running_redactions;
        std::thread worker(run_redaction, run, bytes, name, left);
        std::unique_lock<std::mutex> state(run->mutex);
        std::optional<size_t> late;
        for (size_t i = 0; i < left.size() && !late; ++i) {
            const bool in_time =
                run->changed.wait_for(state, page_limit, [&] { return run->done > int(i) || run->finished; });
            if (run->finished)
                break;
            if (!in_time)
                late = i;
        }
        if (!late) {
            run->changed.wait(state, [&] { return run->finished; });
            state.unlock();
            worker.join();
            if (run->error)
                std::rethrow_exception(run->error);
            result.document = std::move(run->copy);
            for (const auto& [page, areas] : left) {
                if (keeps_what_is_not_hidden(source, *result.document, page, areas))
                    continue;
                qWarning().noquote() << QStringLiteral("Oscuramento nel testo della pagina %1: testo fuori dai "
                                                       "riquadri spostato o perso, la pagina sarà un'immagine")
                                            .arg(page + 1);
                result.moved_text_pages.insert(page);
            }
            return result;
        }
        // The thread goes on with the page on its own copy; nothing here
        // waits for it again.
        run->abandoned = true;
        state.unlock();
        worker.detach();
        give_up(left[*late].first);
        left.erase(left.begin() + std::ptrdiff_t(*late));
        if (left.empty())
            return result;
    }
}

bool draws_paths_under(PdfDocument& document, int page, const std::vector<PageRect>& areas, size_t box_limit)
{
    fz_context* ctx = context();
    std::vector<PathBox> boxes;
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(document.impl().mutex);
        fz_page* raw_page = call(ctx, [&] { return fz_load_page(ctx, document.impl().doc.get(), page); });
        PageHandle handle(raw_page);
        std::vector<PathBox>* collected = &boxes;
        fz_device* raw_device = call(ctx, [&] {
            auto* device = reinterpret_cast<PathBoxes*>(fz_new_device_of_size(ctx, sizeof(PathBoxes)));
            device->boxes = collected;
            device->limit = box_limit;
            device->lost = &lost;
            device->super.fill_path = fill_path;
            device->super.stroke_path = stroke_path;
            return &device->super;
        });
        DeviceHandle device(raw_device);
        call(ctx, [&] {
            fz_run_page(ctx, raw_page, raw_device, fz_identity, nullptr);
            fz_close_device(ctx, raw_device);
        });
    }
    if (lost) {
        qWarning().noquote()
            << QStringLiteral("Pagina %1: disegni non registrati, la pagina sarà un'immagine").arg(page + 1);
        return true;
    }
    for (const auto& [box, filled, plain, extent] : boxes) {
        for (const PageRect& area : areas) {
            if (!(box.x0 < area.x1 && area.x0 < box.x1 && box.y0 < area.y1 && area.y0 < box.y1))
                continue;
            // A plain shape that runs on past both sides of the area (a rule
            // under a letterhead, a cell's border, a strike-through) hides
            // nothing under the box that its visible ends do not show.
            const bool across = (extent.x0 < area.x0 && extent.x1 > area.x1) ||
                                (extent.y0 < area.y0 && extent.y1 > area.y1);
            if (plain && across)
                continue;
            // A filled background far larger than the area, wholly around
            // it, cannot spell what the area hides; a line may.
            const bool around = box.x0 <= area.x0 && box.y0 <= area.y0 && box.x1 >= area.x1 && box.y1 >= area.y1;
            const double box_size = double(box.x1 - box.x0) * double(box.y1 - box.y0);
            if (filled && around && box_size > 4.0 * area.width() * area.height())
                continue;
            return true;
        }
    }
    return false;
}

}  // namespace celanto

/*
 * Builds a new PDF through MuPDF from shown source pages, pictures, text and lines. Drawing calls
 * do not touch the PDF page tree: each appends content-stream operators to a page record and notes
 * the fonts and objects they name, while the objects themselves go into the MuPDF document at
 * once. The first save turns the records into PDF pages, after which the drawing calls refuse to
 * change them. Callers give positions from the top-left with y downwards; each drawing call flips
 * them to PDF's bottom-left origin. Text goes through one Windows-1252 conversion both when drawn
 * and when measured, so the two agree.
 */
#include "document/pdf_writer.h"

#include "document/mupdf_support.h"

#include <QBuffer>
#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace celanto {

using namespace mupdf;

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks an unused byte. Written out because
// Qt's codec set depends on how it was built; the table is fixed.
constexpr char16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte for one UTF-16 unit, or '?' when there is none. The euro sign 0x20AC sits
// at index 0 and gives 0x80; the em dash 0x2014 sits at index 23 and gives 0x97. A character
// outside the basic plane arrives as two units and gives two question marks.
unsigned char to_cp1252(char16_t c)
{
    // In these two ranges Windows-1252 and Unicode agree. The control codes 0x80 to 0x9F are left
    // out on purpose: they are not in the table either, so they end as '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i)
        if (CP1252_HIGH[i] == c && c != 0)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

// A PDF string literal in Windows-1252 with (, ) and \ escaped.
QByteArray pdf_string_literal(const QString& text)
{
    QByteArray out = "(";
    for (QChar qc : text) {
        const unsigned char b = to_cp1252(qc.unicode());
        // An unescaped bracket or backslash would end the literal early or change the next
        // character: a(b becomes (a\(b).
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        out += char(b);
    }
    out += ')';
    return out;
}

// A number as a content stream wants it: never with an exponent, at most four decimals, no
// trailing zeros. 12.5 goes from 12.5000 to 12.5, and 3 from 3.0000 through 3. to 3.
QByteArray num(double v)
{
    QByteArray s = QByteArray::number(v, 'f', 4);
    // Only zeros after a decimal point are cut; the loop ends with the point itself, so 100.0000
    // becomes 100 and not 1.
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) {
        const bool dot = s.endsWith('.');
        s.chop(1);
        if (dot)
            break;
    }
    // A tiny negative value such as -0.00001 rounds to -0.0000 and is trimmed to -0.
    if (s == "-0")
        s = "0";
    return s;
}

// MuPDF's name for the font. Both insert_text and text_width load the font through it, so a new
// StandardFont value needs a case here or it is drawn and measured as Helvetica.
const char* base14_name(StandardFont font)
{
    switch (font) {
    case StandardFont::Helvetica:
        return "Helvetica";
    case StandardFont::HelveticaBold:
        return "Helvetica-Bold";
    case StandardFont::HelveticaOblique:
        return "Helvetica-Oblique";
    case StandardFont::TimesRoman:
        return "Times-Roman";
    case StandardFont::TimesBold:
        return "Times-Bold";
    case StandardFont::TimesItalic:
        return "Times-Italic";
    case StandardFont::Courier:
        return "Courier";
    case StandardFont::CourierBold:
        return "Courier-Bold";
    }
    return "Helvetica";
}

// The font's name in page resources; Helvetica keeps the name it always had.
QByteArray resource_name(StandardFont font)
{
    return font == StandardFont::Helvetica ? QByteArray("Helv") : "F" + QByteArray::number(int(font));
}

// Red, green and blue from 0 to 1, ready for an rg or RG operator; the colour's alpha is not
// written.
QByteArray colour(const QColor& c)
{
    return num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
}

// Builds a form XObject in dst from a page of src: its content streams joined
// and its resources grafted through map. Also returns the page's media box
// (user space) and the matrix to its rendered, top-left space.
pdf_obj* page_to_xobject(fz_context* ctx, pdf_document* dst, pdf_graft_map* map, pdf_document* src, int number,
                         fz_rect* mediabox, fz_matrix* page_ctm)
{
    // MuPDF reports errors with longjmp, so locals changed inside fz_try must be volatile and
    // announced with fz_var; otherwise the cleanup below could see stale values and leak or drop
    // the wrong thing.
    fz_buffer* volatile content = nullptr;
    fz_buffer* volatile part = nullptr;
    pdf_obj* volatile resources = nullptr;
    pdf_obj* volatile xobject = nullptr;
    fz_var(content);
    fz_var(part);
    fz_var(resources);
    fz_try(ctx)
    {
        pdf_obj* page = pdf_lookup_page_obj(ctx, src, number);
        pdf_page_obj_transform(ctx, page, mediabox, page_ctm);
        content = fz_new_buffer(ctx, 4096);
        pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        // Contents may be one stream or an array of them. A page without any gives one round of
        // the loop with a null object, which is not a stream and is skipped, so the result is an
        // empty form.
        const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < n; ++i) {
            pdf_obj* stream = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
            if (!pdf_is_stream(ctx, stream))
                continue;
            part = pdf_load_stream(ctx, stream);
            fz_append_buffer(ctx, content, part);
            // A page's streams may be split only between tokens, so joining them needs white
            // space: without it, "Q" ending one and "q" starting the next would read as "Qq".
            fz_append_byte(ctx, content, '\n');
            fz_drop_buffer(ctx, part);
            // The buffer was just dropped; clearing the pointer keeps fz_always from dropping it a
            // second time if a later step fails.
            part = nullptr;
        }
        // Resources may sit on a parent node of the page tree, hence the inheritable lookup. With
        // none at all an empty dictionary is used, so that the form has one for show_pdf_page to
        // clean.
        pdf_obj* source_resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        resources = source_resources ? pdf_graft_mapped_object(ctx, map, source_resources) : pdf_new_dict(ctx, dst, 1);
        // The identity matrix leaves the form in the source page's own user space; show_pdf_page
        // puts the whole placement into the cm operator instead.
        xobject = pdf_new_xobject(ctx, dst, *mediabox, fz_identity, resources, content);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, part);
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    // The caller owns this reference.
    return xobject;
}

// Names every reader knows, which can carry nothing else: a font so named
// keeps its name, which chooses the font when it is not embedded.
bool is_standard_font_name(const QByteArray& name)
{
    // The match is exact and expects the subset tag already removed. Arial-Black, for one, is not
    // listed, so font_name gives it a neutral name with a bold hint.
    static const std::set<QByteArray> names{
        "Courier",
        "Courier-Bold",
        "Courier-Oblique",
        "Courier-BoldOblique",
        "Helvetica",
        "Helvetica-Bold",
        "Helvetica-Oblique",
        "Helvetica-BoldOblique",
        "Times-Roman",
        "Times-Bold",
        "Times-Italic",
        "Times-BoldItalic",
        "Symbol",
        "ZapfDingbats",
        "Arial",
        "Arial,Bold",
        "Arial,Italic",
        "Arial,BoldItalic",
        "ArialMT",
        "Arial-BoldMT",
        "Arial-ItalicMT",
        "Arial-BoldItalicMT",
        "TimesNewRoman",
        "TimesNewRoman,Bold",
        "TimesNewRoman,Italic",
        "TimesNewRoman,BoldItalic",
        "TimesNewRomanPSMT",
        "TimesNewRomanPS-BoldMT",
        "TimesNewRomanPS-ItalicMT",
        "TimesNewRomanPS-BoldItalicMT",
        "CourierNew",
        "CourierNew,Bold",
        "CourierNew,Italic",
        "CourierNew,BoldItalic",
        "CourierNewPSMT",
        "CourierNewPS-BoldMT",
        "CourierNewPS-ItalicMT",
        "CourierNewPS-BoldItalicMT",
    };
    return names.count(name) > 0;
}

// The name without a subset tag ("ABCDEF+").
QByteArray without_subset_tag(const QByteArray& name)
{
    // Six capitals, a plus sign and at least one character after it: ABCDEF+Arial gives Arial,
    // while ABCDEF+ alone or abcdef+Arial stays as it is.
    if (name.size() > 7 && name.at(6) == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.mid(7);
    return name;
}

// Colorants that name inks every device has, not a spot colour.
bool is_process_colorant(const QByteArray& name)
{
    // All and None have a fixed meaning in a Separation space, every ink and no ink: renamed, they
    // would turn into ordinary spot colours and draw differently.
    static const std::set<QByteArray> names{"Cyan", "Magenta", "Yellow", "Black", "All", "None"};
    return names.count(name) > 0;
}

// What a shown page brings besides what it draws: names and descriptions
// that its fonts, pictures, forms and inks carry, which may spell a person
// (a font named after its author, a picture's XMP packet, a spot colour
// called after a client). The cleaner gives fonts and spot colours neutral
// names, consistently across the document, and drops the rest: every font
// and colour still draws as before (a font not embedded keeps a bold or
// italic hint in its new name for the reader's substitute; a spot colour
// keeps its alternate space and tint transform).
class ResourceCleaner {
public:
    // Cleans root and everything it refers to, in doc, the document being
    // written. Dictionaries written inside others become objects of their
    // own, as in a redacted page (see page_redaction.cpp): saving runs the
    // pages' content through MuPDF again.
    void clean(fz_context* ctx, pdf_document* doc, pdf_obj* root);

private:
    void clean_dict(fz_context* ctx, pdf_document* doc, pdf_obj* dict, std::vector<pdf_obj*>& todo);
    void clean_array(fz_context* ctx, pdf_document* doc, pdf_obj* array, std::vector<pdf_obj*>& todo);
    QByteArray font_name(const QByteArray& original);
    QByteArray spot_name(const QByteArray& original);

    // The numbers belong to the document being written, so one cleaner serves one document only.
    // Keeping them from page to page spares shared resources a second walk, and also stops the
    // walk on objects that refer back to each other.
    std::set<int> cleaned_;  // indirect objects done, by number
    // Holds two entries for a renamed font, the old name and the new one mapped to itself, so the
    // numbers given out may skip: Font1, then Font3.
    std::map<QByteArray, QByteArray> font_names_;
    std::map<QByteArray, QByteArray> spot_names_;
    int layers_ = 0;
};

// A copy of the name, or empty when obj is absent or not a name. Being a copy, it stays valid
// after the entry it came from is replaced.
QByteArray name_of(fz_context* ctx, pdf_obj* obj)
{
    return call(ctx, [&] { return pdf_is_name(ctx, obj); }) ? QByteArray(pdf_to_name(ctx, obj)) : QByteArray();
}

void put_name(fz_context* ctx, pdf_obj* dict, pdf_obj* key, const QByteArray& name)
{
    const char* text = name.constData();
    call(ctx, [&] { pdf_dict_put_name(ctx, dict, key, text); });
}

void put_array_name(fz_context* ctx, pdf_obj* array, int index, const QByteArray& name)
{
    const char* text = name.constData();
    call(ctx, [&] { pdf_array_put_drop(ctx, array, index, pdf_new_name(ctx, text)); });
}

// Walks everything reachable from root with a stack of borrowed pointers; the dictionaries and
// arrays that hold the objects keep them alive. Anything that is neither a dictionary nor an array
// is popped and ignored.
void ResourceCleaner::clean(fz_context* ctx, pdf_document* doc, pdf_obj* root)
{
    // A list, not recursion: a damaged file may nest without end.
    std::vector<pdf_obj*> todo{root};
    while (!todo.empty()) {
        pdf_obj* obj = todo.back();
        todo.pop_back();
        if (pdf_is_indirect(ctx, obj)) {
            // An object already seen is skipped, here or on an earlier page. This is what ends the
            // walk on cycles and gives each layer object a single number.
            if (!cleaned_.insert(pdf_to_num(ctx, obj)).second)
                continue;
            obj = call(ctx, [&] { return pdf_resolve_indirect(ctx, obj); });
        }
        if (pdf_is_dict(ctx, obj))
            clean_dict(ctx, doc, obj, todo);
        else if (pdf_is_array(ctx, obj))
            clean_array(ctx, doc, obj, todo);
    }
}

void ResourceCleaner::clean_dict(fz_context* ctx, pdf_document* doc, pdf_obj* dict, std::vector<pdf_obj*>& todo)
{
    const QByteArray type = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Type)));
    const QByteArray subtype = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)));
    const bool font = type == "Font";
    const bool xobject = type == "XObject" || subtype == "Image" || subtype == "Form" || subtype == "PS";
    // Not limited to dictionaries typed Font. BaseFont and the descriptor's FontName go through
    // the same font_name, so the two still agree after renaming.
    if (const QByteArray base = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont))); !base.isEmpty())
        put_name(ctx, dict, PDF_NAME(BaseFont), font_name(base));
    if (const QByteArray name = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(FontName))); !name.isEmpty())
        put_name(ctx, dict, PDF_NAME(FontName), font_name(name));
    // A layer must have a name, so it gets a numbered one instead of losing the key. The counter
    // runs on across pages.
    if (type == "OCG") {
        const QByteArray layer = "Livello " + QByteArray::number(++layers_);
        const char* text = layer.constData();
        call(ctx, [&] { pdf_dict_put_text_string(ctx, dict, PDF_NAME(Name), text); });
    }
    // Descriptions and alternatives nobody draws: an alternate picture or an
    // external form may even show what the page's own one no longer does.
    const char* dropped[] = {"Metadata", "PieceInfo", "FontFamily", "Alternates", "OPI", "Ref"};
    for (const char* key : dropped)
        call(ctx, [&] { pdf_dict_dels(ctx, dict, key); });
    // Name is an optional label on fonts and XObjects, but other dictionaries need theirs, such as
    // the layer handled above; so it is deleted only here.
    if (font || xobject)
        call(ctx, [&] { pdf_dict_del(ctx, dict, PDF_NAME(Name)); });
    // Counted after the deletions above, since the loop goes by index.
    const int count = pdf_dict_len(ctx, dict);
    for (int i = 0; i < count; ++i) {
        pdf_obj* value = pdf_dict_get_val(ctx, dict, i);
        // Only a dictionary written in place passes this test, because pdf_is_dict also looks
        // through references. Streams are always indirect and so are never wrapped again.
        if (pdf_is_dict(ctx, value) && !pdf_is_indirect(ctx, value)) {
            pdf_obj* key = pdf_dict_get_key(ctx, dict, i);
            value = call(ctx, [&] {
                pdf_obj* ref = pdf_add_object(ctx, doc, value);
                pdf_dict_put_drop(ctx, dict, key, ref);
                return ref;
            });
        }
        todo.push_back(value);
    }
}

// Renames the inks of a colour space array, then queues its elements. A Separation space is the
// family, the ink name, the alternate space and the tint transform; DeviceN has a list of names in
// second place. Spaces nested in others, such as the base of an Indexed one, are reached as queued
// elements.
void ResourceCleaner::clean_array(fz_context* ctx, pdf_document* doc, pdf_obj* array, std::vector<pdf_obj*>& todo)
{
    const int length = pdf_array_len(ctx, array);
    const QByteArray family = length > 0 ? name_of(ctx, pdf_array_get(ctx, array, 0)) : QByteArray();
    if (family == "Separation" && length >= 2) {
        const QByteArray colorant = name_of(ctx, pdf_array_get(ctx, array, 1));
        if (!colorant.isEmpty() && !is_process_colorant(colorant))
            put_array_name(ctx, array, 1, spot_name(colorant));
    } else if (family == "DeviceN" && length >= 4) {
        pdf_obj* colorants = pdf_array_get(ctx, array, 1);
        const int n = pdf_array_len(ctx, colorants);
        for (int i = 0; i < n; ++i) {
            const QByteArray colorant = name_of(ctx, pdf_array_get(ctx, colorants, i));
            if (!colorant.isEmpty() && !is_process_colorant(colorant))
                put_array_name(ctx, colorants, i, spot_name(colorant));
        }
        // The attributes name the colorants again, and draw nothing.
        if (length >= 5)
            call(ctx, [&] { pdf_array_delete(ctx, array, 4); });
    }
    // Read again, because the DeviceN branch may have removed an element.
    const int now = pdf_array_len(ctx, array);
    for (int i = 0; i < now; ++i) {
        pdf_obj* value = pdf_array_get(ctx, array, i);
        if (pdf_is_dict(ctx, value) && !pdf_is_indirect(ctx, value)) {
            value = call(ctx, [&] {
                pdf_obj* ref = pdf_add_object(ctx, doc, value);
                pdf_array_put_drop(ctx, array, i, ref);
                return ref;
            });
        }
        todo.push_back(value);
    }
}

// The new name for a font. The subset tag goes first, so ABCDEF+Sample-BoldItalic and
// Sample-BoldItalic share one entry; met first, both become Font1,BoldItalic. The same font name
// in two source documents also gets the same new name.
QByteArray ResourceCleaner::font_name(const QByteArray& original)
{
    const QByteArray bare = without_subset_tag(original);
    if (is_standard_font_name(bare))
        return bare;
    auto found = font_names_.find(bare);
    if (found == font_names_.end()) {
        const QByteArray lower = bare.toLower();
        // Substring tests on the lower-case name; black and heavy count as bold, so that a
        // substitute font is chosen with a similar weight.
        const bool bold = lower.contains("bold") || lower.contains("black") || lower.contains("heavy");
        const bool italic = lower.contains("italic") || lower.contains("oblique");
        // The map only grows, and each new font adds at least one entry, so a number is never
        // given out twice.
        QByteArray name = "Font" + QByteArray::number(int(font_names_.size()) + 1);
        if (bold || italic)
            name += QByteArray(",") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
        found = font_names_.emplace(bare, name).first;
        // A name already given out stays as it is when met again.
        font_names_.emplace(name, name);
    }
    return found->second;
}

// Works as font_name does, without tag or style hint: the first ink becomes Spot1. Equal names
// must stay equal, as the same ink may be defined separately on many pages.
QByteArray ResourceCleaner::spot_name(const QByteArray& original)
{
    auto found = spot_names_.find(original);
    if (found == spot_names_.end()) {
        const QByteArray name = "Spot" + QByteArray::number(int(spot_names_.size()) + 1);
        found = spot_names_.emplace(original, name).first;
        spot_names_.emplace(name, name);
    }
    return found->second;
}

}  // namespace

// Members are destroyed in reverse order, so the graft maps, fonts and page objects declared after
// doc are released while it still exists.
struct PdfWriter::Impl {
    struct Page {
        double width = 0;
        double height = 0;
        // Operators in PDF user space, appended in call order: what is drawn later covers what was
        // drawn earlier.
        QByteArray content;
        std::vector<std::pair<QByteArray, ObjHandle>> xobjects;
        std::set<StandardFont> fonts;
    };
    // Encoded pictures the document's streams refer to without a copy of
    // their own; declared before doc, so that they outlive it.
    std::vector<QByteArray> shared_jpegs;
    PdfDocumentHandle doc;
    // The key is the source's address, so a source has to stay alive for as long as its pages are
    // being shown. Reusing the map lets pages of one source share fonts and pictures already
    // copied.
    std::map<const PdfDocument*, GraftMapHandle> graft_maps;  // one per source document
    std::map<StandardFont, ObjHandle> fonts;
    ResourceCleaner cleaner;  // for the resources of shown pages
    std::vector<Page> pages;
    int next_xobject = 0;
    bool built = false;

    // Turns the collected pages into PDF pages, once.
    void build_pages();

    // The gate of every drawing call: it rejects an unknown index, and any change once the pages
    // are built, when new operators would no longer reach the file. The reference is meant for one
    // call only, as new_page may move the pages.
    Page& page_at(int index)
    {
        if (index < 0 || index >= int(pages.size()))
            throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Pagina inesistente: %1").arg(index));
        if (built)
            throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Documento già salvato"));
        return pages[size_t(index)];
    }

    QByteArray add_xobject(Page& page, ObjHandle ref, const char* prefix)
    {
        // The counter is shared by all pages and prefixes, so names are unique in the whole
        // document: a shown page P1 may be followed by a picture Im2.
        const QByteArray name = QByteArray(prefix) + QByteArray::number(++next_xobject);
        page.xobjects.emplace_back(name, std::move(ref));
        return name;
    }

    // An image XObject drawn to fill target.
    void place_image(Page& page, const PageRect& target, ObjHandle ref)
    {
        const QByteArray name = add_xobject(page, std::move(ref), "Im");
        // An image fills the unit square, so the matrix is its width and height, then its
        // bottom-left corner. On a page 842 high, a target from (50, 100) to (250, 200) gives "200
        // 0 0 100 50 642 cm", 642 being 842 - 200.
        page.content += "q " + num(target.width()) + " 0 0 " + num(target.height()) + ' ' + num(target.x0) + ' ' +
                        num(page.height - target.y1) + " cm /" + name + " Do Q\n";
    }
};

PdfWriter::PdfWriter() : d(std::make_unique<Impl>())
{
    fz_context* ctx = context();
    pdf_document* doc = call(ctx, [&] { return pdf_create_document(ctx); });
    d->doc.reset(doc);
}

PdfWriter::~PdfWriter() = default;

// Returns the zero-based index the drawing calls expect. Pages are written in the order they were
// made.
int PdfWriter::new_page(double width, double height)
{
    Impl::Page page;
    page.width = width;
    page.height = height;
    d->pages.push_back(std::move(page));
    return int(d->pages.size()) - 1;
}

int PdfWriter::page_count() const
{
    return int(d->pages.size());
}

// Copies a source page into the document as a form, cleans its resources and draws it stretched to
// target. Width and height are scaled separately, so a target of other proportions distorts the
// page.
void PdfWriter::show_pdf_page(int page, const PageRect& target, PdfDocument& source, int source_page)
{
    Impl::Page& out = d->page_at(page);
    fz_context* ctx = context();
    pdf_document* dst = d->doc.get();

    GraftMapHandle& map = d->graft_maps[&source];
    if (!map) {
        pdf_graft_map* raw = call(ctx, [&] { return pdf_new_graft_map(ctx, dst); });
        map.reset(raw);
    }
    pdf_graft_map* graft = map.get();

    fz_rect mediabox{};
    fz_matrix page_ctm = fz_identity;
    pdf_obj* xobject = nullptr;
    {
        // Held only while the source is read. Cleaning and placing below work on the copy, so
        // other threads need not wait for them.
        std::lock_guard<std::mutex> lock(source.impl().mutex);
        pdf_document* src = pdf_document_from_fz_document(ctx, source.impl().doc.get());
        if (!src)
            throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Il documento sorgente non è un PDF"));
        fz_rect* mb = &mediabox;
        fz_matrix* pc = &page_ctm;
        xobject = call(ctx, [&] { return page_to_xobject(ctx, dst, graft, src, source_page, mb, pc); });
    }
    ObjHandle owned(xobject);
    pdf_obj* resources = call(ctx, [&] { return pdf_dict_get(ctx, xobject, PDF_NAME(Resources)); });
    // Must follow the graft, which brings the names and descriptions along. Resources shared with
    // pages shown before are already clean and are skipped.
    d->cleaner.clean(ctx, dst, resources);
    const QByteArray name = d->add_xobject(out, std::move(owned), "P");

    // Source user space → its rendered space → the target rectangle → this
    // page's bottom-left user space.
    const fz_rect shown = fz_transform_rect(mediabox, page_ctm);
    const double sw = shown.x1 - shown.x0;
    const double sh = shown.y1 - shown.y0;
    // fz_concat applies its left matrix first. A 595 × 842 page shown at (0, 0) to (297.5, 421) on
    // a page 842 high: page_ctm flips it, the scale halves it, and the last flip gives "0.5 0 0
    // 0.5 0 421 cm", so the source's bottom edge lands at 842 - 421 = 421.
    fz_matrix m = fz_concat(page_ctm, fz_translate(-shown.x0, -shown.y0));
    // A page of no width or height keeps scale 1 instead of dividing by zero.
    m = fz_concat(m, fz_scale(float(sw > 0 ? target.width() / sw : 1), float(sh > 0 ? target.height() / sh : 1)));
    m = fz_concat(m, fz_translate(float(target.x0), float(target.y0)));
    m = fz_concat(m, fz_make_matrix(1, 0, 0, -1, 0, float(out.height)));
    out.content += "q " + num(m.a) + ' ' + num(m.b) + ' ' + num(m.c) + ' ' + num(m.d) + ' ' + num(m.e) + ' ' +
                   num(m.f) + " cm /" + name + " Do Q\n";
}

void PdfWriter::insert_jpeg(int page, const PageRect& target, const QByteArray& jpeg)
{
    Impl::Page& out = d->page_at(page);
    fz_context* ctx = context();
    pdf_document* dst = d->doc.get();
    // The caller usually keeps the picture too (pages are written again
    // after the check): the stream shares its bytes instead of copying them.
    d->shared_jpegs.push_back(jpeg);
    // Taken from the stored copy, not from the argument. Should the vector grow later, its
    // QByteArrays move but their bytes stay where they are, so the pointer MuPDF holds remains
    // good.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(d->shared_jpegs.back().constData());
    const size_t size = size_t(jpeg.size());

    // The handles release only this function's references; the image keeps the buffer for itself,
    // and the document keeps what it needs of the image.
    fz_buffer* raw_buffer = call(ctx, [&] { return fz_new_buffer_from_shared_data(ctx, bytes, size); });
    BufferHandle buffer(raw_buffer);
    fz_image* raw_image = call(ctx, [&] { return fz_new_image_from_buffer(ctx, raw_buffer); });
    ImageHandle image(raw_image);
    pdf_obj* ref = call(ctx, [&] { return pdf_add_image(ctx, dst, raw_image); });
    d->place_image(out, target, ObjHandle(ref));
}

void PdfWriter::insert_image(int page, const PageRect& target, const QImage& image)
{
    Impl::Page& out = d->page_at(page);
    if (image.isNull())
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Immagine vuota"));
    // Painting on white flattens any transparency and brings every input format to three bytes a
    // pixel, the layout the pixmap below expects.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        // The painter's block ends before the rows are read, so the drawing is finished by then.
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }

    fz_context* ctx = context();
    pdf_document* dst = d->doc.get();
    const int width = rgb.width();
    const int height = rgb.height();
    fz_pixmap* raw_pixmap =
        call(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 0); });
    PixmapHandle pixmap(raw_pixmap);
    unsigned char* samples = fz_pixmap_samples(ctx, raw_pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, raw_pixmap);
    for (int y = 0; y < height; ++y)
        std::copy_n(rgb.constScanLine(y), size_t(width) * 3, samples + y * stride);
    fz_image* raw_image = call(ctx, [&] { return fz_new_image_from_pixmap(ctx, raw_pixmap, nullptr); });
    ImageHandle owned_image(raw_image);
    pdf_obj* ref = call(ctx, [&] { return pdf_add_image(ctx, dst, raw_image); });
    d->place_image(out, target, ObjHandle(ref));
}

void PdfWriter::insert_text(int page, QPointF baseline, const QString& text, double size, const QColor& color)
{
    insert_text(page, baseline, text, size, color, StandardFont::Helvetica);
}

void PdfWriter::insert_text(int page, QPointF baseline, const QString& text, double size, const QColor& color,
                            StandardFont font)
{
    Impl::Page& out = d->page_at(page);
    // One font object per kind for the whole document, made at first use. If making it fails the
    // slot stays empty and the next call tries again.
    ObjHandle& ref = d->fonts[font];
    if (!ref) {
        fz_context* ctx = context();
        pdf_document* dst = d->doc.get();
        const char* name = base14_name(font);
        fz_font* raw_font = call(ctx, [&] { return fz_new_base14_font(ctx, name); });
        FontHandle owned(raw_font);
        // The Latin encoding has to match the Windows-1252 bytes pdf_string_literal writes.
        pdf_obj* added = call(ctx, [&] { return pdf_add_simple_font(ctx, dst, raw_font, PDF_SIMPLE_ENCODING_LATIN); });
        ref.reset(added);
    }
    // Lets build_pages list the font in this page's resources. It comes after the font was made,
    // so build_pages finds an object for every kind noted here.
    out.fonts.insert(font);
    // A baseline at (72, 100) on a page 842 high is written as "72 742 Td". The text is drawn as a
    // single line, without wrapping.
    out.content += "BT /" + resource_name(font) + ' ' + num(size) + " Tf " + colour(color) + " rg " +
                   num(baseline.x()) + ' ' + num(out.height - baseline.y()) + " Td " + pdf_string_literal(text) +
                   " Tj ET\n";
}

void PdfWriter::draw_line(int page, QPointF from, QPointF to, double width, const QColor& color)
{
    Impl::Page& out = d->page_at(page);
    // The q and Q pair keeps the line's width and colour from affecting what is drawn after it.
    out.content += "q " + num(width) + " w " + colour(color) + " RG " + num(from.x()) + ' ' +
                   num(out.height - from.y()) + " m " + num(to.x()) + ' ' + num(out.height - to.y()) + " l S Q\n";
}

void PdfWriter::set_metadata(const PdfMetadata& metadata)
{
    fz_context* ctx = context();
    pdf_document* doc = d->doc.get();
    // A new document has no information dictionary yet.
    pdf_obj* info = call(ctx, [&] {
        pdf_obj* trailer = pdf_trailer(ctx, doc);
        pdf_obj* existing = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
        if (existing)
            return existing;
        pdf_obj* created = pdf_add_new_dict(ctx, doc, 5);
        // The trailer takes over the reference, so the pointer returned is borrowed and needs no
        // handle.
        pdf_dict_put_drop(ctx, trailer, PDF_NAME(Info), created);
        return created;
    });
    const std::pair<pdf_obj*, QString> fields[] = {
        {PDF_NAME(Producer), metadata.producer}, {PDF_NAME(Creator), metadata.creator},
        {PDF_NAME(Title), metadata.title},       {PDF_NAME(Subject), metadata.subject},
        {PDF_NAME(Keywords), metadata.keywords},
    };
    // All five entries are written, also when a value is empty.
    for (const auto& [key, value] : fields) {
        const QByteArray utf8 = value.toUtf8();
        const char* v = utf8.constData();
        // C++17 does not let a lambda capture a structured binding, hence the plain copy.
        pdf_obj* k = key;
        call(ctx, [&] { pdf_dict_put_text_string(ctx, info, k, v); });
    }
}

namespace {

pdf_write_options write_options(const PdfSaveOptions& options)
{
    pdf_write_options opts = pdf_default_write_options;
    // Level 4 leaves out objects nothing refers to and merges equal ones, streams included. The
    // cleaner relies on it: it only unlinks metadata and the like, and the unlinked objects
    // disappear here.
    opts.do_garbage = 4;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    opts.do_clean = options.clean ? 1 : 0;
    opts.do_sanitize = options.drop_unused_resources ? 1 : 0;
    // Either password turns encryption on. With only an owner password the file opens without
    // asking, but readers are told to allow just printing and accessibility.
    if (!options.user_password.isEmpty() || !options.owner_password.isEmpty()) {
        // The options hold fixed arrays of 128 bytes: 127 for the password and one for the
        // terminator. The text is copied into them, so the result does not depend on these locals.
        const QByteArray user = options.user_password.toUtf8().left(127);
        const QByteArray owner = options.owner_password.toUtf8().left(127);
        opts.do_encrypt = PDF_ENCRYPT_AES_256;
        opts.permissions = PDF_PERM_PRINT | PDF_PERM_ACCESSIBILITY;
        qstrncpy(opts.upwd_utf8, user.constData(), sizeof opts.upwd_utf8);
        qstrncpy(opts.opwd_utf8, owner.constData(), sizeof opts.opwd_utf8);
    }
    return opts;
}

// Streams MuPDF's output into a QIODevice, counting the bytes so that MuPDF
// can tell its position for the cross-reference table. A refused write becomes
// a MuPDF error; no C++ exception may cross MuPDF's frames.
struct DeviceSink {
    QIODevice* device = nullptr;
    int64_t written = 0;
};

void write_to_device(fz_context* ctx, void* state, const void* data, size_t n)
{
    auto* sink = static_cast<DeviceSink*>(state);
    bool written = false;
    try {
        // A short write counts as a failure too, since MuPDF would take the rest as written.
        written = sink->device->write(static_cast<const char*>(data), qint64(n)) == qint64(n);
    } catch (...) {
    }
    // Thrown after the catch block has ended: fz_throw leaves by longjmp, which must not jump out
    // of C++ exception handling.
    if (!written)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the document");
    sink->written += int64_t(n);
}

// The position counts from the first byte of this save, not from where the device stood, so the
// offsets in the file are right only if the document starts at the beginning of the device's
// content.
int64_t tell_device(fz_context*, void* state)
{
    return static_cast<DeviceSink*>(state)->written;
}

}  // namespace

// Gives each page record its resource dictionary and content stream and appends it to the page
// tree. Does nothing on later calls, so saving twice does not add the pages twice.
void PdfWriter::Impl::build_pages()
{
    fz_context* ctx = context();
    pdf_document* doc = this->doc.get();
    if (!built) {
        built = true;
        for (Impl::Page& page : pages) {
            pdf_obj* raw_resources = call(ctx, [&] { return pdf_new_dict(ctx, doc, 2); });
            ObjHandle resources(raw_resources);
            if (!page.xobjects.empty()) {
                // The 4 here and the 2 above are starting capacities, not limits.
                pdf_obj* xobjects =
                    call(ctx, [&] { return pdf_dict_put_dict(ctx, raw_resources, PDF_NAME(XObject), 4); });
                for (const auto& [name, ref] : page.xobjects) {
                    const char* key = name.constData();
                    pdf_obj* value = ref.get();
                    call(ctx, [&] { pdf_dict_puts(ctx, xobjects, key, value); });
                }
            }
            if (!page.fonts.empty()) {
                pdf_obj* dict = nullptr;
                const int count = int(page.fonts.size());
                dict = call(ctx, [&] { return pdf_dict_put_dict(ctx, raw_resources, PDF_NAME(Font), count); });
                for (StandardFont used : page.fonts) {
                    const QByteArray key = resource_name(used);
                    const char* k = key.constData();
                    pdf_obj* font = fonts.at(used).get();
                    call(ctx, [&] { pdf_dict_puts(ctx, dict, k, font); });
                }
            }
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(page.content.constData());
            const size_t size = size_t(page.content.size());
            fz_buffer* raw_content = call(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, bytes, size); });
            BufferHandle content(raw_content);
            const fz_rect mediabox{0, 0, float(page.width), float(page.height)};
            pdf_obj* raw_page =
                call(ctx, [&] { return pdf_add_page(ctx, doc, mediabox, 0, raw_resources, raw_content); });
            ObjHandle page_obj(raw_page);
            // pdf_add_page only creates the page object; it joins the document here, where -1
            // means at the end, so the order of new_page is kept.
            call(ctx, [&] { pdf_insert_page(ctx, doc, -1, raw_page); });
        }
    }
}

QByteArray PdfWriter::save(const PdfSaveOptions& options)
{
    // Streamed into the array as MuPDF writes, not gathered in a buffer of
    // its own and copied: a long copy is never held twice.
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    save_to(device, options);
    device.close();
    return bytes;
}

// The device must already be open for writing. Metadata has to be set before this call to be in
// the file.
void PdfWriter::save_to(QIODevice& device, const PdfSaveOptions& options)
{
    fz_context* ctx = context();
    pdf_document* doc = d->doc.get();
    d->build_pages();
    const pdf_write_options opts = write_options(options);
    const pdf_write_options* o = &opts;

    // Declared before the output, so it is still there when the output is released.
    DeviceSink sink{&device, 0};
    void* state = &sink;
    fz_output* raw_out =
        call(ctx, [&] { return fz_new_output(ctx, 64 * 1024, state, write_to_device, nullptr, nullptr); });
    OutputHandle out(raw_out);
    // fz_new_output takes no tell function, yet MuPDF needs the position for the cross-reference
    // table, so it is set before writing starts.
    raw_out->tell = tell_device;
    call(ctx, [&] {
        pdf_write_document(ctx, doc, raw_out, o);
        // Sends on what is left in the 64 KB buffer. It belongs inside the call so that a failing
        // last write is reported; dropping the output unclosed would lose the tail.
        fz_close_output(ctx, raw_out);
    });
}

double PdfWriter::text_width(const QString& text, double size)
{
    return text_width(text, size, StandardFont::Helvetica);
}

// The width in points of text as insert_text would draw it in one line: the sum of the glyph
// advances, without kerning, which the Tj operator does not apply either.
double PdfWriter::text_width(const QString& text, double size, StandardFont font)
{
    fz_context* ctx = context();
    // One loaded font per kind and thread: contexts are per thread.
    thread_local std::map<StandardFont, FontHandle> loaded;
    FontHandle& handle = loaded[font];
    if (!handle) {
        const char* name = base14_name(font);
        fz_font* raw = call(ctx, [&] { return fz_new_base14_font(ctx, name); });
        handle.reset(raw);
    }
    fz_font* face = handle.get();
    double width = 0;
    for (QChar qc : text) {
        const unsigned char b = to_cp1252(qc.unicode());
        // Back from the byte to Unicode, so that a character drawn as '?' is also measured as '?'.
        // Byte 0x97 looks up index 23, the em dash. Unused bytes do not occur, as to_cp1252 does
        // not return them.
        const int unicode = b >= 0x80 && b <= 0x9F ? int(CP1252_HIGH[b - 0x80]) : int(b);
        float advance = 0;
        advance = call(ctx, [&] { return fz_advance_glyph(ctx, face, fz_encode_character(ctx, face, unicode), 0); });
        // Advances are in units of the font size: 0.5 at size 12 adds 6 points.
        width += double(advance) * size;
    }
    return width;
}

}  // namespace celanto

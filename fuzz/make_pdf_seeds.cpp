// Writes the seed corpus of the pdf_document fuzz target: a few small PDFs
// that reach the loader's refusals and the reading code's branches (text
// layer, broken font metrics, rotation, scanned and blank pages,
// annotations and hidden content, a copy as our writer makes it). Built with
// the tests and run by hand; its output is committed under
// fuzz/corpus/pdf_document/.
//
//   make_pdf_seeds [FOLDER]

#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace celanto;
using celanto::test::FixturePage;

namespace {

// Small pages keep the pictures MuPDF draws for each input small.
constexpr double WIDTH = 200;
constexpr double HEIGHT = 120;

FixturePage page_with(QByteArray content, int rotate = 0)
{
    return {WIDTH, HEIGHT, std::move(content), rotate};
}

QByteArray text(double x, double y, const QString& line, const char* font = "F1", double size = 9)
{
    return test::text_at(x, y, size, line, HEIGHT, font);
}

QByteArray text_layer()
{
    return test::build_pdf({page_with(text(8, 20, QStringLiteral("Il sig. Mario Rossi, nato a Roma")) +
                                      text(8, 32, QStringLiteral("il 01/02/1970, codice fiscale RSS-")) +
                                      text(8, 44, QStringLiteral("MRA70B01H501Z, IBAN IT60X054281110")) +
                                      text(8, 56, QStringLiteral("D'Angelo S.p.A.  tel. 06 1234567"), "F2"))});
}

// The invisible text layer a scanner adds: a Type 3 font whose ascender and
// descender span less than an em, drawn with text render mode 3.
QByteArray broken_metrics()
{
    const QByteArray layer = "3 Tr " + text(8, 24, QStringLiteral("Verbale di udienza del tribunale"), "F3", 10) +
                             text(8, 40, QStringLiteral("Bianchi Giovanna e Esposito Luca"), "F3", 10);
    return test::build_pdf({page_with(layer), page_with(text(8, 30, QStringLiteral("Pagina due"), "F3", 14))});
}

QByteArray rotated_and_blank()
{
    return test::build_pdf({page_with(text(10, 30, QStringLiteral("Testo su pagina ruotata di novanta gradi.")), 90),
                            page_with(QByteArray()), page_with(text(10, 30, QStringLiteral("Poco testo")), 270)});
}

// Text beyond the media box, a free-text annotation with its appearance, and
// content in an optional content group switched off.
QByteArray annotations_and_hidden_content()
{
    test::OnePage page;
    page.media_box = "[0 0 200 120]";
    page.content = test::show(10, 100, "Contratto di locazione tra le parti sottoscritte", 8) +
                   test::show(250, 60, "Fuori dalla pagina", 8) + "/OC /Hidden BDC\n" +
                   test::show(10, 40, "Testo nascosto", 8) + "EMC\n";
    page.resources = "/Properties << /Hidden 6 0 R >>";
    page.catalog_entries = "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>";
    page.page_entries = "/Annots [7 0 R]";
    page.extra = {
        "<< /Type /OCG /Name (Nascosto) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [10 10 150 30] /Contents (Nota a margine) /DA (/Helv 8 Tf 0 g)"
        " /AP << /N 8 0 R >> >>",
        test::stream("/Type /XObject /Subtype /Form /BBox [0 0 140 20] /Resources << /Font << /F1 3 0 R >> >>",
                     "BT /F1 8 Tf 2 6 Td (Nota a margine) Tj ET"),
    };
    return test::build(page);
}

QByteArray scanned()
{
    const QString path = test::scanned_pdf(QStringLiteral("scanned"),
                                           {page_with(text(8, 40, QStringLiteral("Atto notarile"), "F1", 18))}, {0});
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy as the anonymised-PDF writer makes it: a form of the source page,
// a black box and compressed streams; and the same with a user password.
std::pair<QByteArray, QByteArray> written_copies()
{
    auto source = PdfDocument::open_bytes(text_layer(), QStringLiteral("source.pdf"));
    PdfWriter writer;
    const int out = writer.new_page(WIDTH, HEIGHT);
    writer.show_pdf_page(out, {0, 0, WIDTH, HEIGHT}, *source, 0);
    writer.insert_text(out, {8, 110}, QStringLiteral("Documento anonimizzato È à ×"), 7, QColor(Qt::black));
    writer.draw_line(out, {8, 70}, {120, 70}, 1, QColor(Qt::red));
    const QByteArray plain = writer.save();

    auto copy = PdfDocument::open_bytes(plain, QStringLiteral("copy.pdf"));
    PdfWriter locked;
    locked.show_pdf_page(locked.new_page(WIDTH, HEIGHT), {0, 0, WIDTH, HEIGHT}, *copy, 0);
    PdfSaveOptions options;
    options.user_password = QStringLiteral("segreta");
    options.owner_password = QStringLiteral("proprietario");
    return {plain, locked.save(options)};
}

// MuPDF opens pictures too; the loader refuses them.
QByteArray picture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool write(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    QSaveFile file(folder.filePath(name));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "make_pdf_seeds: cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(file.fileName()), static_cast<long long>(bytes.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QDir folder(arguments.size() > 1 ? arguments[1]
                                           : QStringLiteral(CELANTO_SOURCE_DIR "/fuzz/corpus/pdf_document"));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "make_pdf_seeds: cannot make %s\n", qPrintable(folder.path()));
        return EXIT_FAILURE;
    }
    const auto [copy, locked_copy] = written_copies();
    const std::vector<std::pair<QString, QByteArray>> seeds{
        {QStringLiteral("text_layer.pdf"), text_layer()},
        {QStringLiteral("broken_metrics.pdf"), broken_metrics()},
        {QStringLiteral("rotated_and_blank.pdf"), rotated_and_blank()},
        {QStringLiteral("annotations_and_hidden_content.pdf"), annotations_and_hidden_content()},
        {QStringLiteral("scanned.pdf"), scanned()},
        {QStringLiteral("written_copy.pdf"), copy},
        {QStringLiteral("password.pdf"), locked_copy},
        {QStringLiteral("picture.png"), picture()},
    };
    bool written = true;
    for (const auto& [name, bytes] : seeds)
        written = write(folder, name, bytes) && written;
    return written ? EXIT_SUCCESS : EXIT_FAILURE;
}

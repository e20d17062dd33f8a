/*
 * Gives detection tests a private directory of word lists and the page states to run detection on.
 * The DetectionFixture constructor writes the caller's lists, copies the shipped heuristic lists
 * beside them, and only then builds the managers on those paths; run hands them all to
 * identify_entities. The page helpers fill a DocumentState first, from a PDF's text layer or from
 * hand-placed OCR words, and entity_keys reads the found entities back afterwards.
 */
#include "tests/support/detection_fixture.h"

#include "base/environment.h"
#include "detection/extended_detection.h"
#include "detection/heuristic_lists.h"

#include "document/ocr_words.h"
#include "tests/support/pdf_fixtures.h"

#include <QDir>
#include <QFile>

namespace celanto::test {

namespace {

// Writes one UTF-8 entry per line, replacing earlier content; an empty list still leaves an empty
// file. The file is closed on return, so its content is on disk before a manager reads it. Failure
// to open ends the test process.
void write_lines(const QString& path, const QStringList& lines)
{
    // QFile::open does not create missing directories. This call also makes assets/data, which the
    // copies in the constructor rely on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
}

}  // namespace

DetectionFixture::DetectionFixture(const WordLists& lists)
{
    const QDir root(dir.path());
    write_lines(root.filePath(QStringLiteral("whitelist.dat")), lists.whitelist);
    write_lines(root.filePath(QStringLiteral("blacklist.dat")), lists.blacklist);
    write_lines(root.filePath(QStringLiteral("assets/data/nomi_italiani.txt")), lists.names);
    write_lines(root.filePath(QStringLiteral("assets/data/cognomi.txt")), lists.surnames);
    write_lines(root.filePath(QStringLiteral("assets/data/aziende.txt")), lists.companies);
    // Unlike the lists above, an empty list here writes no file at all.
    if (!lists.ordinary_words.isEmpty())
        write_lines(root.filePath(QStringLiteral("assets/data/parole_comuni.txt")), lists.ordinary_words);
    // The finders' own lists, as shipped: the tests vary only the dictionaries.
    const Environment shipped = Environment::from_process();
    // QFile::copy does not overwrite, so a shipped list with the same name as a file already
    // written above would stop the run through qFatal.
    for (const QString& name : heuristic_list_files()) {
        const QString target = root.filePath(QStringLiteral("assets/data/") + name);
        if (!QFile::copy(shipped.resource(QStringLiteral("assets"), QStringLiteral("data"), name), target))
            qFatal("cannot copy %s", qPrintable(name));
    }
    whitelist = std::make_unique<WhitelistManager>(root.filePath(QStringLiteral("whitelist.dat")));
    blacklist = std::make_unique<BlacklistManager>(root.filePath(QStringLiteral("blacklist.dat")));
    dictionaries = std::make_unique<NamesDictionaryManager>(dir.path());
    options = std::make_unique<AnonymizationOptions>(root.filePath(QStringLiteral("anonymization_prefs.json")));
    // The base passes alone, as the detection tests describe them; the
    // extended layer's tests switch it on.
    options->set_option(OPTION_RILEVAMENTO_ESTESO, false);
}

DetectionSummary DetectionFixture::run(DocumentState& state, PdfDocument* document)
{
    return identify_entities(state, document, {patterns, *options, *whitelist, *blacklist, *dictionaries});
}

std::unique_ptr<PdfDocument> open_lines_pdf(const QString& name, const QStringList& lines)
{
    // All lines go on a single page with no page break, 20 points apart: the third line has its
    // baseline at 140.
    FixturePage page;
    double y = 100;
    for (const QString& line : lines) {
        page.content += text_at(72, y, 12, line);
        y += 20;
    }
    return PdfDocument::open(write_temp_file(name, build_pdf({page})));
}

void add_text_layer_page(DocumentState& state, PdfDocument& document, int page)
{
    // The page text is built from the same table that is stored beside it, so text positions and
    // word boxes describe the same words. Replacing one without the other would break that match.
    const OcrWordTable table = ocr::table_from_words(document.words(page));
    state.page_texts[page] = ocr::_build_page_text_from_ocr(table);
    state.page_ocr_data[page] = table;
}

OcrWordTable scanned_table(const std::vector<OcrWord>& words)
{
    OcrWordTable table;
    // The table opens with a textless row at 0, 0, sized 1190 by 1684 with confidence -1, so the
    // caller's words start at the second row.
    table.append(QString(), 0, 0, 1190, 1684, -1);
    for (const OcrWord& word : words)
        table.append(word.text, word.left, word.top, word.width, word.height, word.conf);
    return table;
}

void add_scanned_page(DocumentState& state, int page, const OcrWordTable& table)
{
    state.page_texts[page] = ocr::_build_page_text_from_ocr(table);
    state.page_ocr_data[page] = table;
}

QStringList entity_keys(const DocumentState& state)
{
    // Keys come out in the iteration order of found_entities, without sorting here.
    QStringList keys;
    for (const auto& entry : state.found_entities)
        keys << entry.first;
    return keys;
}

}  // namespace celanto::test

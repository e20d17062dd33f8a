/*
 * Works out the names a save uses and refuses those that would overwrite the input. Both functions
 * that redact a name set its extension aside and pass the rest through redact_name_part, which
 * looks for the values of flagged entities and for single words of person and company names. The
 * report's path is derived from the copy's, and the overwrite check uses that same derivation, so
 * a change to the report's naming reaches the check too.
 */
#include "output/output_names.h"

#include "base/files.h"
#include "detection/extended_detection.h"
#include "output/page_plan.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace celanto {

namespace {

const QString HIDDEN_PART = QStringLiteral("[…]");
// What may stand between the words of a value in a file name.
const QString NAME_SEPARATORS = QStringLiteral("[\\s_.\\-]");

QString redact_name_part(QString text, const DocumentState& state)
{
    std::vector<QString> values;
    // A whole name's words stand alone in file names too ("ricorso
    // Rossi.pdf" for "Mario Rossi"): particles and legal forms aside.
    static const QRegularExpression name_word(QStringLiteral(R"((?<![\p{L}'’])\p{L}[\p{L}'’]{2,}(?![.\p{L}]))"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Entries must be in lower case, as each word is lowered before the lookup. Words of one or
    // two letters need no entry: name_word takes three or more.
    static const QSet<QString> not_names = {QStringLiteral("del"),   QStringLiteral("della"), QStringLiteral("dello"),
                                            QStringLiteral("dei"),   QStringLiteral("degli"), QStringLiteral("dal"),
                                            QStringLiteral("dalla"), QStringLiteral("per"),   QStringLiteral("soc"),
                                            QStringLiteral("coop"),  QStringLiteral("srl"),   QStringLiteral("spa"),
                                            QStringLiteral("snc"),   QStringLiteral("sas"),   QStringLiteral("srls")};
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        values.push_back(entity.value);
        if (entity.type != TYPE_PERSONA && entity.type != TYPE_AZIENDA)
            continue;
        // "Bianchi Soc. Coop" adds only "Bianchi": the dot after "Soc" stops the pattern, and
        // "coop" is in not_names. Values of other types are searched only whole.
        QRegularExpressionMatchIterator words = name_word.globalMatch(entity.value);
        while (words.hasNext()) {
            const QString word = words.next().captured(0);
            if (!not_names.contains(word.toLower()))
                values.push_back(word);
        }
    }
    // Longer values first: a full name goes before its first name.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    bool hidden = false;
    for (const QString& value : values) {
        const QStringList words =
            value.split(QRegularExpression(NAME_SEPARATORS + QLatin1Char('+')), Qt::SkipEmptyParts);
        // Separators do not count: "A." leaves one letter and is skipped. A value of separators
        // alone leaves no words, and its pattern would match empty places in the name.
        if (words.join(QString()).size() < 2)
            continue;
        QStringList escaped;
        for (const QString& word : words)
            escaped << QRegularExpression::escape(word);
        // For "Mario Rossi" this matches "mario_rossi" but not "Rossi Mario", which the single
        // words catch. The guards test letters and digits, not word boundaries, which count an
        // underscore as part of a word: "atto_Rossi_2" matches, "Rossini" does not.
        const QRegularExpression pattern(
            QStringLiteral("(?<![\\p{L}\\p{N}])") + escaped.join(NAME_SEPARATORS + QLatin1Char('+')) +
                QStringLiteral("(?![\\p{L}\\p{N}])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (pattern.match(text).hasMatch()) {
            text.replace(pattern, HIDDEN_PART);
            hidden = true;
        }
    }
    if (hidden) {
        // "Rossi Mario" becomes "[…] […]" when its words are hidden one by one, and this makes it
        // one "[…]". A name in which nothing was hidden keeps any such run of its own.
        static const QRegularExpression run(QRegularExpression::escape(HIDDEN_PART) + QStringLiteral("(?:") +
                                            NAME_SEPARATORS + QStringLiteral("*") +
                                            QRegularExpression::escape(HIDDEN_PART) + QStringLiteral(")+"));
        text.replace(run, HIDDEN_PART);
    }
    return text;
}

}  // namespace

QString redact_file_name(const QString& file_name, const DocumentState& state)
{
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,5}$"));
    const QRegularExpressionMatch match = extension.match(file_name);
    // In "ricorso Rossi.pdf" the dot is at 13: the first 13 characters are searched and ".pdf" is
    // put back untouched. Without an extension the whole name is searched.
    const qsizetype stem_length = match.hasMatch() ? match.capturedStart() : file_name.size();
    return redact_name_part(file_name.left(stem_length), state) + file_name.mid(stem_length);
}

QString proposed_output_name(const QString& input_path, const DocumentState& state)
{
    return redact_name_part(QFileInfo(input_path).completeBaseName(), state) + QStringLiteral("_anonimizzato.pdf");
}

QString report_path_for(const QString& output_path)
{
    const QFileInfo info(output_path);
    const QString suffix = info.suffix();
    QString stem = output_path;
    // The added 1 is the dot: "out/copy.pdf" loses four characters and gives
    // "out/copy_report.pdf".
    if (!suffix.isEmpty())
        stem.chop(suffix.size() + 1);
    return stem + QStringLiteral("_report.pdf");
}

std::optional<QString> output_path_problem(const QString& input_path, const QString& output_path)
{
    if (is_same_file(input_path, output_path))
        return QStringLiteral("Il file scelto è il documento originale, che verrebbe sovrascritto.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    // Happens when the input is itself named like a report: input "atto_report.pdf" with output
    // "atto.pdf" in the same folder.
    if (is_same_file(input_path, report_path_for(output_path)))
        return QStringLiteral("Il report del PDF anonimizzato sovrascriverebbe il documento originale.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    return std::nullopt;
}

}  // namespace celanto

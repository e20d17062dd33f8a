/*
 * Turns the command line into a StartupRequest and does the chores around opening the window:
 * loading Qt's Italian texts and reporting whether the OCR engine answers. Parsing neither prints
 * nor exits; the caller acts on the returned action and text. A missing translation or engine is
 * reported through the return value, so the caller can go on without it.
 */
#include "app/gui/startup.h"

#include "base/environment.h"
#include "document/tesseract_setup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace celanto {

StartupRequest parse_startup_arguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Celanto: oscura i dati personali nei documenti PDF (atti giudiziari, notarili, societari)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra questo aiuto."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Mostra la versione."));
    parser.addOptions({help, version});
    parser.addPositionalArgument(QStringLiteral("FILE.pdf"), QStringLiteral("Il documento da aprire all'avvio."),
                                 QStringLiteral("[FILE.pdf]"));

    StartupRequest request;
    const QString usage = QStringLiteral("Uso: celanto [FILE.pdf]\n\n") + parser.applicationDescription() +
                          QStringLiteral("\n\nOpzioni:\n  -h, --help   Mostra questo aiuto.\n"
                                         "  --version    Mostra la versione.\n");
    // parse() is used rather than process(), which would print and end the program itself. An
    // unknown option fails here first, so "--help --foo" is a usage error and not a help request.
    if (!parser.parse(arguments)) {
        request.action = StartupRequest::Action::UsageError;
        request.text = QStringLiteral("celanto: %1\nUsa --help per l'elenco delle opzioni.\n").arg(parser.errorText());
        return request;
    }
    // Help is tested before the version and both before the files are counted: "--version --help"
    // gives Help, and "--help a.pdf b.pdf" is no error.
    if (parser.isSet(help)) {
        request.action = StartupRequest::Action::Help;
        request.text = usage;
        return request;
    }
    if (parser.isSet(version)) {
        request.action = StartupRequest::Action::Version;
        request.text = VERSION_TEXT;
        return request;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        request.action = StartupRequest::Action::UsageError;
        request.text = QStringLiteral("celanto: si apre un documento alla volta.\n"
                                      "Usa --help per l'elenco delle opzioni.\n");
        return request;
    }
    // Without a file the request keeps its defaults, Run with an empty file name.
    if (!files.isEmpty())
        request.file = files.front();
    return request;
}

bool install_qt_translations(QCoreApplication& application)
{
    // Owned by the application: it lives as long as the texts it translates.
    auto* translator = new QTranslator(&application);
    // The search goes from the most specific name to the more general, so a file for plain "it"
    // serves as well as one for "it_IT".
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning().noquote() << QStringLiteral("Traduzioni italiane di Qt non trovate: finestre di sistema in inglese");
        // Deleted at once, since the application would otherwise keep the useless object until it
        // ends.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void print_line(const QString& text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stdout);
    // Standard output is buffered when it goes to a pipe or a file; without the flush the line
    // could appear much later.
    std::fflush(stdout);
}

std::optional<QString> check_installed_engine(const QString& program)
{
    std::optional<QString> installed = query_engine_version(program);
    if (installed)
        print_line(QStringLiteral("Tesseract OCR trovato - Versione: %1").arg(*installed));
    else
        print_line(QStringLiteral("⚠️ Tesseract OCR non trovato. L'app verrà avviata comunque, ma l'OCR sarà "
                                  "indisponibile finché non lo installi."));
    return installed;
}

}  // namespace celanto

#include "document/tesseract_runner.h"

#include "document/ocr_words.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace celanto {

namespace {

// How often a cancellable run looks at its cancel while the engine works.
constexpr int CANCEL_CHECK_MS = 50;

// Brings every box of the table from a picture at pixels_per_point to OCR
// image space.
void scale_boxes(OcrWordTable& table, double pixels_per_point)
{
    // Held within int: a huge page drawn small can take its boxes beyond it.
    const double factor = OCR_SCALE / pixels_per_point;
    auto scale = [factor](std::vector<int>& column, bool is_extent) {
        constexpr double highest = std::numeric_limits<int>::max();
        const double lowest = is_extent ? 0.0 : double(std::numeric_limits<int>::min());
        for (int& v : column) {
            const double scaled = std::round(double(v) * factor);
            v = std::isnan(scaled) ? 0 : int(std::clamp(scaled, lowest, highest));
        }
    };
    scale(table.left, false);
    scale(table.top, false);
    scale(table.width, true);
    scale(table.height, true);
}

// Kills the engine's process group while its leader is still unreaped, so
// the group's number cannot belong to anyone else yet.
void stop_process_group([[maybe_unused]] const QProcess& process)
{
#ifdef Q_OS_UNIX
    if (const qint64 pid = process.processId(); pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
#endif
}

// The engine as QProcess would find it on Unix: a path as it is, a bare name
// along PATH; empty when no executable file is there. Elsewhere the name as
// it is, for QProcess to look for.
QString engine_program(const QString& program)
{
#ifdef Q_OS_UNIX
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program);
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable() ? program : QString();
#else
    return program;
#endif
}

}  // namespace

OcrWordTable table_from_tesseract_tsv(const QByteArray& tsv, double pixels_per_point)
{
    OcrWordTable table = ocr::parse_tesseract_tsv(tsv);
    if (pixels_per_point != OCR_SCALE)
        scale_boxes(table, pixels_per_point);
    return table;
}

OcrWordTable TesseractRunner::recognise(const QImage& page_picture, double pixels_per_point,
                                        const std::atomic<bool>* cancel) const
{
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    if (cancelled())
        throw OcrError(OcrError::Reason::Cancelled, QStringLiteral("analisi annullata"));
    if (!(pixels_per_point > 0) || !std::isfinite(pixels_per_point))
        throw OcrError(OcrError::Reason::Failed, QStringLiteral("scala dell'immagine della pagina non valida"));

    // PPM: no compression work, and --dpi tells the engine the resolution
    // that the format cannot carry.
    QByteArray picture;
    {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        if (!page_picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "PPM"))
            throw OcrError(OcrError::Reason::Failed, QStringLiteral("impossibile preparare l'immagine della pagina"));
    }
    const long dpi = std::lround(72.0 * pixels_per_point);

    // QProcess leaves a descriptor open each time a program fails to start:
    // an engine that is not there is found missing before it is started, or
    // a document of scanned pages would leak one a page.
    const QString program = engine_program(settings_.program);
    if (program.isEmpty())
        throw OcrError(
            OcrError::Reason::EngineMissing,
            QStringLiteral("Tesseract non avviabile: %1 non trovato o non eseguibile").arg(settings_.program));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The workers already run pages in parallel; nested threads would only
    // oversubscribe the processors.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    if (!settings_.tessdata_dir.isEmpty())
        env.insert(QStringLiteral("TESSDATA_PREFIX"), settings_.tessdata_dir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_UNIX
    // The engine leads its own process group, so that an engine that hangs
    // is stopped with everything it started (a wrapper script's real engine).
    // Out of the terminal's group it would miss a Ctrl-C meant for us: it
    // dies with the thread that waits for it instead.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
#endif
    QStringList arguments{QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("-l"),
                          settings_.language,      QStringLiteral("--dpi"),  QString::number(dpi)};
    arguments << settings_.engine_options << QStringLiteral("tsv");
    process.start(program, arguments);
    if (!process.waitForStarted(settings_.timeout_ms)) {
        if (process.error() == QProcess::Timedout)
            throw OcrError(OcrError::Reason::TimedOut,
                           QStringLiteral("Tesseract non si è avviato entro %1 s").arg(settings_.timeout_ms / 1000));
        throw OcrError(OcrError::Reason::EngineMissing,
                       QStringLiteral("Tesseract non avviabile: %1").arg(process.errorString()));
    }
    process.write(picture);
    process.closeWriteChannel();
    // Waited for in short steps when the run can be cancelled, so that a
    // cancel ends the engine at once instead of after the page.
    const QDeadlineTimer deadline(settings_.timeout_ms);
    bool finished = false;
    bool stopped = false;
    while (!finished && process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        const qint64 left = deadline.remainingTime();  // -1: no limit
        const qint64 step = cancel ? qint64(CANCEL_CHECK_MS) : left;
        finished = process.waitForFinished(int(left < 0 ? step : std::clamp<qint64>(step, 1, left)));
    }
    if (!finished) {
        const bool crashed = process.state() == QProcess::NotRunning;
        if (!crashed)
            stop_process_group(process);
        process.kill();
        process.waitForFinished(5000);
        if (stopped)
            throw OcrError(OcrError::Reason::Cancelled, QStringLiteral("analisi annullata"));
        if (crashed)
            throw OcrError(OcrError::Reason::Failed, QStringLiteral("Tesseract terminato in modo anomalo"));
        throw OcrError(OcrError::Reason::TimedOut,
                       QStringLiteral("Tesseract non ha risposto entro %1 s").arg(settings_.timeout_ms / 1000));
    }
    // What the engine prints is not quoted: it may echo what it read on the
    // page, and the message goes to the log.
    if (process.exitStatus() != QProcess::NormalExit)
        throw OcrError(OcrError::Reason::Failed,
                       QStringLiteral("Tesseract interrotto dal segnale %1").arg(process.exitCode()));
    if (process.exitCode() != 0)
        throw OcrError(OcrError::Reason::Failed,
                       QStringLiteral("Tesseract terminato con codice %1").arg(process.exitCode()));
    const QByteArray tsv = process.readAllStandardOutput();
    if (!ocr::is_whole_tesseract_tsv(tsv))
        throw OcrError(OcrError::Reason::Failed,
                       QStringLiteral("Tesseract ha restituito una tabella non valida (%1 byte)").arg(tsv.size()));
    return table_from_tesseract_tsv(tsv, pixels_per_point);
}

}  // namespace celanto

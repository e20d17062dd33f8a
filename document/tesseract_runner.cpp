#include "document/tesseract_runner.h"

#include "document/ocr_words.h"

#include <QBuffer>
#include <QProcess>
#include <QProcessEnvironment>

namespace celanto {

OcrWordTable TesseractRunner::recognise(const QImage& page_picture) const
{
    // PPM: no compression work, and --dpi tells the engine the resolution
    // that the format cannot carry.
    QByteArray picture;
    {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        if (!page_picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "PPM"))
            throw OcrError(QStringLiteral("impossibile preparare l'immagine della pagina"));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The workers already run pages in parallel; nested threads would only
    // oversubscribe the processors.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    if (!settings_.tessdata_dir.isEmpty())
        env.insert(QStringLiteral("TESSDATA_PREFIX"), settings_.tessdata_dir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(settings_.program,
                  {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("-l"), settings_.language,
                   QStringLiteral("--dpi"), QStringLiteral("144"), QStringLiteral("tsv")});
    if (!process.waitForStarted(settings_.timeout_ms))
        throw OcrError(QStringLiteral("Tesseract non avviabile: %1").arg(process.errorString()));
    process.write(picture);
    process.closeWriteChannel();
    if (!process.waitForFinished(settings_.timeout_ms)) {
        process.kill();
        process.waitForFinished(5000);
        throw OcrError(QStringLiteral("Tesseract non ha risposto entro %1 s").arg(settings_.timeout_ms / 1000));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail =
            QString::fromUtf8(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        throw OcrError(QStringLiteral("Tesseract terminato con codice %1: %2").arg(process.exitCode()).arg(detail));
    }
    return ocr::parse_tesseract_tsv(process.readAllStandardOutput());
}

}  // namespace celanto

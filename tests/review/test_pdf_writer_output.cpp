// What the review output adds to PdfWriter: insert_image, the lossless picture
// the report's logo uses, and save_to, which streams the file into a device.

#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTest>

using namespace celanto;

class TestPdfWriterOutput : public QObject {
    Q_OBJECT

private slots:
    void picture_fills_its_rectangle_losslessly()
    {
        // Left half opaque blue-green, right half fully transparent.
        QImage picture(40, 20, QImage::Format_ARGB32);
        // A QImage built from a size and format has uninitialised pixels, so the right half is
        // transparent only because of this fill.
        picture.fill(Qt::transparent);
        // The temporary painter is destroyed at the end of the statement, which ends painting
        // before the picture is used.
        QPainter(&picture).fillRect(QRect(0, 0, 20, 20), QColor(10, 120, 200));

        PdfWriter writer;
        const int page = writer.new_page(200, 100);
        writer.insert_image(page, PageRect{50, 30, 130, 70}, picture);  // 2 pt per pixel
        const QString path = test::write_temp_file(QStringLiteral("image.pdf"), writer.save());

        // A file that cannot be opened gives empty bytes. The two negative checks below would pass
        // on those, but the /Subtype/Image check fails first.
        const QByteArray bytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(bytes.contains("/Subtype/Image"));
        // The transparent half must work without a soft mask, and the absence of DCTDecode rules
        // out JPEG, whose loss could shift the exact colours compared below.
        QVERIFY(!bytes.contains("/SMask"));
        QVERIFY(!bytes.contains("/DCTDecode"));

        // At scale 1.0 one pixel stands for one point, so the coordinates below are page points
        // measured from the top left.
        const QImage shown = PdfDocument::open(path)->render(0, 1.0);
        // Point 70 is (70 - 50) / 2 = picture column 10, in the opaque half; point 110 is column
        // 30, where the white page shows through.
        QCOMPARE(shown.pixelColor(70, 50), QColor(10, 120, 200));  // opaque half, exact
        QCOMPARE(shown.pixelColor(110, 50), QColor(Qt::white));    // transparent half
        QCOMPARE(shown.pixelColor(45, 50), QColor(Qt::white));     // left of the rectangle
        QCOMPARE(shown.pixelColor(70, 25), QColor(Qt::white));     // above it
        QCOMPARE(shown.pixelColor(52, 32), QColor(10, 120, 200));  // its top-left corner
    }

    void save_to_streams_the_same_file()
    {
        PdfWriter writer;
        writer.insert_text(writer.new_page(200, 100), QPointF(10, 50), QStringLiteral("Flusso"), 12, Qt::black);
        QByteArray streamed;
        QBuffer device(&streamed);
        QVERIFY(device.open(QIODevice::WriteOnly));
        writer.save_to(device);
        // Calling save after save_to must give identical bytes, so writing neither uses up the
        // writer nor puts anything in the file that changes between calls.
        QCOMPARE(streamed, writer.save());
        const QString path = test::write_temp_file(QStringLiteral("streamed.pdf"), streamed);
        QCOMPARE(PdfDocument::open(path)->plain_text(0).trimmed(), QStringLiteral("Flusso"));
    }

    void save_to_a_device_that_fails_halfway_throws()
    {
        // Accepts 100 bytes, then refuses.
        class FailingDevice : public QIODevice {
        protected:
            qint64 readData(char*, qint64) override { return -1; }
            // Takes a partial write before failing: after 60 bytes, a request for 70 takes 40, and
            // the next call returns -1. The writer therefore has to notice a short count as well
            // as an error.
            qint64 writeData(const char*, qint64 size) override
            {
                if (written_ >= 100)
                    return -1;
                const qint64 taken = std::min<qint64>(size, 100 - written_);
                written_ += taken;
                return taken;
            }

        private:
            qint64 written_ = 0;
        } device;
        // Without this, QIODevice::write would fail before reaching writeData, and the halfway
        // case would not be tested.
        QVERIFY(device.open(QIODevice::WriteOnly));
        PdfWriter writer;
        writer.insert_text(writer.new_page(200, 100), QPointF(10, 50), QStringLiteral("Interrotto"), 12, Qt::black);
        QVERIFY_THROWS_EXCEPTION(PdfError, writer.save_to(device));
    }

    void empty_picture_is_refused()
    {
        PdfWriter writer;
        const int page = writer.new_page(100, 100);
        // The page and rectangle are valid, so the null picture is the only cause for refusal. The
        // error comes from insert_image itself, before any save.
        QVERIFY_THROWS_EXCEPTION(PdfError, writer.insert_image(page, PageRect{0, 0, 10, 10}, QImage()));
    }
};

int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestPdfWriterOutput test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pdf_writer_output.moc"

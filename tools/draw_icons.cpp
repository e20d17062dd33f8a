// Draws the program's pictures: the toolbar icons, the window icon, the
// launcher's icon in the hicolor theme and the maker's wordmark. Run it by
// hand after changing a drawing and commit the files it writes:
//
//   QT_QPA_PLATFORM=offscreen draw_icons [source folder]
//
// The folder defaults to the source tree this tool was built from.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// The toolbar drawings give their points straight in a 64 by 64 grid and never scale them, so
// raising this number alone would leave them in the top left corner of a larger canvas. Only
// paint_app_icon scales its grid to the size asked for.
constexpr int ICON = 64;  // toolbar icons are drawn at 64 px and scaled down on load

const QColor NAVY(0x1f, 0x3a, 0x5f);
const QColor TEAL(0x14, 0xa0, 0x85);

QImage canvas(int width, int height)
{
    // A new QImage holds undefined pixels, so the fill is what makes the untouched area
    // transparent; the format needs an alpha channel for that.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Round caps reach half the width past each end point, so drawings must leave that much room: a 10
// wide line ending at 56 covers up to 61.
QPen stroke(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Each picture gets a fresh canvas and painter, so a pen or brush set in one paint function cannot
// leak into the next picture. Within a paint function they stay in force until replaced.
QImage draw(int size, const std::function<void(QPainter&)>& paint)
{
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// An opened folder: the back with its tab, the front flap tilted forward.
void paint_open(QPainter& p)
{
    QPainterPath back;
    back.moveTo(6, 14);
    back.lineTo(24, 14);
    back.lineTo(30, 20);
    back.lineTo(56, 20);
    back.lineTo(56, 52);
    back.lineTo(6, 52);
    back.closeSubpath();
    p.setPen(stroke(QColor(0xa8, 0x6b, 0x00), 3));
    p.setBrush(QColor(0xe0, 0x9b, 0x12));
    p.drawPath(back);

    // Drawn after the back, and with the same pen still set, so that the flap hides the lower part
    // of the back.
    const QPolygonF flap({QPointF(6, 52), QPointF(14, 28), QPointF(61, 28), QPointF(54, 52)});
    p.setBrush(QColor(0xfb, 0xcb, 0x4a));
    p.drawPolygon(flap);
}

// A magnifying glass.
void paint_search(QPainter& p)
{
    const QColor blue(0x1f, 0x5f, 0xa8);
    p.setPen(stroke(blue, 10));
    // The handle goes first: its inner end lies about 19.8 from the lens centre, under the ring,
    // which spans 13.5 to 20.5, so the ring drawn next covers the joint.
    p.drawLine(QPointF(40, 40), QPointF(56, 56));
    p.setPen(stroke(blue, 7));
    p.setBrush(QColor(0xdc, 0xeb, 0xfb));
    p.drawEllipse(QPointF(26, 26), 17, 17);
}

// An arrow that turns back to the left.
void paint_undo(QPainter& p)
{
    // Mid-tone, so that it reads on light and dark toolbars alike.
    const QColor teal(0x00, 0x89, 0x7b);
    QPainterPath shaft;
    shaft.moveTo(20, 22);
    shaft.lineTo(38, 22);
    // Qt counts angles anticlockwise from three o'clock, so 90 with a sweep of -180 runs clockwise
    // from the top (40, 22) through the right side to the bottom (40, 54). arcTo itself adds the
    // short line from (38, 22) to the arc's start.
    shaft.arcTo(QRectF(24, 22, 32, 32), 90, -180);
    shaft.lineTo(22, 54);
    p.setPen(stroke(teal, 8));
    // With a brush, drawPath would fill this open path as if it were closed.
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);

    p.setPen(stroke(teal, 2));
    p.setBrush(teal);
    // The head is 20 long and overlaps the start of the shaft, whose round cap reaches x = 16, so
    // no cap shows at the joint.
    p.drawPolygon(QPolygonF({QPointF(4, 22), QPointF(24, 8), QPointF(24, 36)}));
}

// A waste bin with a lid.
void paint_trash(QPainter& p)
{
    const QColor red(0xd3, 0x2f, 0x2f);
    const QColor dark_red(0x9a, 0x1b, 0x1b);
    p.setPen(stroke(dark_red, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(25, 6, 14, 8), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(dark_red);
    // The lid's top edge at 13 covers the bottom of the handle, which was outlined first.
    p.drawRoundedRect(QRectF(9, 13, 46, 8), 3, 3);

    QPainterPath body;
    body.moveTo(14, 24);
    body.lineTo(50, 24);
    body.lineTo(46, 58);
    body.lineTo(18, 58);
    body.closeSubpath();
    p.setPen(stroke(dark_red, 3));
    p.setBrush(red);
    p.drawPath(body);

    p.setPen(stroke(QColor(0xff, 0xe3, 0xe3), 3.5));
    for (const double x : {25.0, 32.0, 39.0})
        p.drawLine(QPointF(x, 31), QPointF(x, 51));
}

// A floppy disk.
void paint_save(QPainter& p)
{
    const QColor blue(0x1e, 0x6f, 0xc8);
    QPainterPath disk;
    disk.moveTo(10, 6);
    disk.lineTo(47, 6);
    disk.lineTo(58, 17);
    disk.lineTo(58, 54);
    disk.quadTo(58, 58, 54, 58);
    disk.lineTo(10, 58);
    disk.quadTo(6, 58, 6, 54);
    disk.lineTo(6, 10);
    // This last corner ends at the starting point (10, 6), so the outline is closed without
    // closeSubpath.
    disk.quadTo(6, 6, 10, 6);
    p.setPen(stroke(QColor(0x12, 0x4a, 0x8a), 3));
    p.setBrush(blue);
    p.drawPath(disk);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe3, 0xee, 0xfa));
    p.drawRect(QRectF(16, 8, 26, 16));
    p.setBrush(blue);
    p.drawRect(QRectF(33, 11, 6, 10));

    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14, 33, 36, 23), 2, 2);
    p.setPen(stroke(QColor(0x9e, 0xb6, 0xd2), 2.5));
    p.drawLine(QPointF(20, 41), QPointF(44, 41));
    p.drawLine(QPointF(20, 49), QPointF(44, 49));
}

// Two arrows in opposite directions.
void paint_swap(QPainter& p)
{
    const QColor violet(0x5e, 0x35, 0xb1);
    p.setPen(stroke(violet, 7));
    p.drawLine(QPointF(8, 21), QPointF(44, 21));
    p.drawLine(QPointF(56, 43), QPointF(20, 43));
    p.setPen(stroke(violet, 2));
    p.setBrush(violet);
    // The lower arrow is the upper one turned half round the centre (32, 32): each point (x, y)
    // has its partner at (64 - x, 64 - y), as (60, 21) and (4, 43). Move both together.
    p.drawPolygon(QPolygonF({QPointF(60, 21), QPointF(42, 8), QPointF(42, 34)}));
    p.drawPolygon(QPolygonF({QPointF(4, 43), QPointF(22, 30), QPointF(22, 56)}));
}

// A shield with a tick.
void paint_shield(QPainter& p)
{
    QPainterPath shield;
    // The halves mirror each other about x = 32, so a point changed on one side needs its partner
    // at 64 - x changed too.
    shield.moveTo(32, 5);
    shield.cubicTo(40, 10, 48, 12, 56, 12);
    shield.cubicTo(56, 36, 48, 50, 32, 59);
    shield.cubicTo(16, 50, 8, 36, 8, 12);
    shield.cubicTo(16, 12, 24, 10, 32, 5);
    p.setPen(stroke(QColor(0x1b, 0x5e, 0x20), 3));
    p.setBrush(QColor(0x2e, 0x8b, 0x3a));
    p.drawPath(shield);

    p.setPen(stroke(Qt::white, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(21, 32), QPointF(29, 40), QPointF(44, 23)}));
}

// The window icon: a page with lines of text, two of them blacked out, on a
// navy tile.
void paint_app_icon(QPainter& p, int size)
{
    // Scaling the painter redraws the shapes at every size instead of resampling a bitmap: at 16
    // px the factor is 0.25, at 256 px it is 4.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(NAVY);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    QPainterPath page;
    page.moveTo(15, 9);
    page.lineTo(39, 9);
    page.lineTo(50, 20);
    page.lineTo(50, 55);
    page.lineTo(15, 55);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xc9, 0xd6, 0xe6));
    // The folded corner fills the inner side of the cut that the page outline makes from (39, 9)
    // to (50, 20).
    p.drawPolygon(QPolygonF({QPointF(39, 9), QPointF(39, 20), QPointF(50, 20)}));

    p.setBrush(QColor(0xb0, 0xbe, 0xcf));
    p.drawRect(QRectF(20, 17, 14, 3));
    p.drawRect(QRectF(20, 33, 25, 3));
    p.drawRect(QRectF(20, 47, 18, 3));
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawRect(QRectF(20, 24, 25, 6));
    p.drawRect(QRectF(20, 39, 17, 6));
    p.setBrush(TEAL);
    // Ends at x = 45, level with the right edge of the full-width bars above.
    p.drawRect(QRectF(39, 39, 6, 6));
}

// The maker's wordmark: "Velisto" in a heavy sans, with a rule underneath.
QImage draw_wordmark()
{
    const int width = 400;
    const int height = 152;
    QImage image = canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(100);
    font.setLetterSpacing(QFont::PercentageSpacing, 96);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Velisto"));
    const QRectF bounds = text.boundingRect();
    // The tighter limit wins, which keeps the proportions: a text measuring 460 by 80 would get
    // min(0.8, 1.25) = 0.8 and become 368 by 64.
    const double scale = std::min(368.0 / bounds.width(), 100.0 / bounds.height());
    QTransform fit;
    // QTransform applies the last call first: the text's top centre moves to the origin, is
    // scaled, then lands at (200, 14). At most 100 high, the text ends by 114 and the rule by 136,
    // inside the 152 of the canvas.
    fit.translate(width / 2.0, 14);
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.top());
    const QPainterPath placed = fit.map(text);
    p.setPen(Qt::NoPen);
    p.setBrush(NAVY);
    p.drawPath(placed);

    const QRectF box = placed.boundingRect();
    p.setBrush(TEAL);
    p.drawRoundedRect(QRectF(box.left() + 2, box.bottom() + 10, box.width() * 0.42, 12), 3, 3);
    p.setBrush(NAVY);
    // Both parts together stay 2 inside the text at each end, with a gap of 8 between them. For a
    // box 368 wide, 154.56 + 8 + 201.44 = 364.
    p.drawRoundedRect(QRectF(box.left() + 2 + box.width() * 0.42 + 8, box.bottom() + 10, box.width() * 0.58 - 12, 12),
                      3, 3);
    return image;
}

// Returns false after reporting the reason on standard error; a written file's path goes to
// standard output. The folder must already exist, since the writer makes none.
bool save(const QImage& image, const QString& path, const char* format = "png")
{
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(path), qUtf8Printable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qUtf8Printable(QDir::toNativeSeparators(path)));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Needed before any font is used, as draw_wordmark does. Qt also takes the options it knows
    // out of argc and argv, so argv[1] is read only afterwards.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CELANTO_SOURCE_DIR);
    const QDir icons(QDir(root).filePath(QStringLiteral("assets/icons")));
    const QDir img(QDir(root).filePath(QStringLiteral("assets/img")));
    QDir().mkpath(icons.path());
    QDir().mkpath(img.path());

    const std::pair<const char*, void (*)(QPainter&)> toolbar[] = {
        {"open", paint_open}, {"search", paint_search}, {"undo", paint_undo},     {"trash", paint_trash},
        {"save", paint_save}, {"swap", paint_swap},     {"shield", paint_shield},
    };
    // The results are joined with &=, which always calls save, so one failed file does not stop
    // the others from being written but still makes the exit status 1.
    bool ok = true;
    for (const auto& [name, paint] : toolbar)
        ok &= save(draw(ICON, paint), icons.filePath(QString::fromLatin1(name) + QStringLiteral(".png")));

    // Binds the size, so that paint_app_icon fits the one-argument function draw expects, and uses
    // the same size for the canvas and the scale.
    const auto app_icon = [](int size) { return draw(size, [size](QPainter& p) { paint_app_icon(p, size); }); };
    ok &= save(app_icon(256), icons.filePath(QStringLiteral("celanto.png")));
    ok &= save(app_icon(128), icons.filePath(QStringLiteral("celanto.ico")), "ico");
    ok &= save(draw_wordmark(), img.filePath(QStringLiteral("velisto.png")));

    // The launcher's icon in the desktop's hicolor theme, at the sizes menus,
    // docks and file managers ask for; installed from packaging/.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // Both %1 take the one argument, so 16 gives the folder 16x16.
        const QString folder = QStringLiteral("packaging/icons/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(QDir(root).filePath(folder));
        ok &= save(app_icon(size), QDir(root).filePath(folder + QStringLiteral("/celanto.png")));
    }
    return ok ? 0 : 1;
}

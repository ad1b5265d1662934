// Draws the images of the resource bundle and the application icon.
//
//   orvik-drawimages <resources dir>
//
// writes images/velmora-logo.png, images/title-bar.png, images/subbullet.png,
// images/down-arrow.png, images/up-arrow.png and icons/ApplicationIcon.ico below the given folder.
// The committed files were made with it (QT_QPA_PLATFORM=offscreen, Liberation
// Sans); run it again after changing a drawing.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

namespace {

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The maker's wordmark: three rising level bars and the name.
QImage logo()
{
    QImage image = blank(320, 71);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QColor blue(0, 108, 177);
    const QColor lightBlue(42, 147, 207);
    const int barWidth = 10;
    const int heights[] = {22, 36, 50};
    for (int i = 0; i < 3; ++i) {
        const QRectF bar(8 + i * (barWidth + 5), 60 - heights[i], barWidth, heights[i]);
        QLinearGradient g(bar.bottomLeft(), bar.topLeft());
        g.setColorAt(0, blue);
        g.setColorAt(1, lightBlue);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, 2, 2);
    }

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(46);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(font);
    p.setPen(QColor(51, 51, 51));
    p.drawText(QRectF(58, 4, 262, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));

    p.setPen(QPen(blue, 2));
    p.drawLine(QPointF(60, 64), QPointF(312, 64));
    return image;
}

// The title bar, stretched to the width of the window: light blue at the
// top, dark blue in the middle, a grey bottom edge.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(qRound(a.red() + (b.red() - a.red()) * t), qRound(a.green() + (b.green() - a.green()) * t),
                  qRound(a.blue() + (b.blue() - a.blue()) * t));
}

QImage titleBar()
{
    QImage image = blank(1, 55);
    const QColor top(152, 197, 221);
    const QColor middle(0, 95, 163);
    const QColor deep(0, 72, 128);
    const QColor greys[] = {QColor(168, 168, 168), QColor(144, 144, 144), QColor(124, 124, 124)};
    for (int y = 0; y < 26; ++y)
        image.setPixelColor(0, y, mix(top, middle, y / 25.0));
    for (int y = 26; y < 52; ++y)
        image.setPixelColor(0, y, mix(middle, deep, (y - 26) / 25.0));
    for (int y = 52; y < 55; ++y)
        image.setPixelColor(0, y, greys[y - 52]);
    return image;
}

// A small grey chevron pointing right.
QImage subbullet()
{
    QImage image = blank(9, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath path;
    path.moveTo(2.5, 1.5);
    path.lineTo(6.5, 5.0);
    path.lineTo(2.5, 8.5);
    p.drawPath(path);
    return image;
}

// The drop-down arrow of combo boxes and date editors.
QImage downArrow()
{
    QImage image = blank(10, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(85, 85, 85));
    QPainterPath path;
    path.moveTo(1.0, 3.0);
    path.lineTo(9.0, 3.0);
    path.lineTo(5.0, 8.0);
    path.closeSubpath();
    p.drawPath(path);
    return image;
}

// The step-up arrow of spin boxes and time editors: the drop-down arrow
// turned over.
QImage upArrow()
{
    return downArrow().mirrored(false, true);
}

// The application icon: the level bars on a blue rounded square.
QImage applicationIcon()
{
    QImage image = blank(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 48, 0, 0);
    g.setColorAt(0, QColor(0, 108, 177));
    g.setColorAt(1, QColor(42, 147, 207));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 8, 8);
    const int heights[] = {14, 22, 30};
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(9 + i * 11, 39 - heights[i], 8, heights[i]), 1.5, 1.5);
    return image;
}

bool save(const QImage &image, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    if (writer.write(image))
        return true;
    QTextStream(stderr) << path << ": " << writer.errorString() << Qt::endl;
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: orvik-drawimages <resources dir>" << Qt::endl;
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("images")) || !dir.mkpath(QStringLiteral("icons")))
        return 1;
    bool ok = save(logo(), dir.filePath(QStringLiteral("images/velmora-logo.png")), "png");
    ok = save(titleBar(), dir.filePath(QStringLiteral("images/title-bar.png")), "png") && ok;
    ok = save(subbullet(), dir.filePath(QStringLiteral("images/subbullet.png")), "png") && ok;
    ok = save(downArrow(), dir.filePath(QStringLiteral("images/down-arrow.png")), "png") && ok;
    ok = save(upArrow(), dir.filePath(QStringLiteral("images/up-arrow.png")), "png") && ok;
    ok = save(applicationIcon(), dir.filePath(QStringLiteral("icons/ApplicationIcon.ico")), "ico") && ok;
    return ok ? 0 : 1;
}

// The model's exports through the real preview page and the real offscreen renderer.
#include "ModelFixture.h"

#include "model/FormulaExporter.h"
#include "model/NoteSession.h"
#include "render/FormulaImage.h"
#include "render/PreviewController.h"
#include "web/MathPreviewView.h"

#include <QFile>
#include <QFileInfo>
#include <QWebEnginePage>

namespace {

// Sets up a shown preview window for the export tests and offers the pixel checks they share.
class PreviewExportTest : public ModelFixture
{
protected:
    // A model with the standard offscreen renderer and a shown preview of `latex`.
    AppModel& openPreview(const QString& latex)
    {
        // A null entry in the services makes the model fall back to its standard implementation,
        // here the renderer in place of the fixture's substitute.
        auto s = services();
        s.renderSVG = nullptr; // the real one
        AppModel& m = makeModel(s);
        // An ordinary window: its grey background must not leak into the exports.
        window = std::make_unique<QWidget>();
        // The view is smaller than the window and set in from its edge, so the window's background
        // surrounds it on every side.
        window->resize(440, 180);
        view = new MathPreviewView(&m.preview(), window.get());
        view->setGeometry(10, 10, 420, 160);
        window->show();
        // The page loads asynchronously, so nothing is rendered before it reports ready. EXPECT is
        // used because ASSERT cannot return from a function that has a return value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.preview().isReady(); }, 15000));
        m.setLatex(latex);
        m.noteSession().flushPendingSave(); // the typed formula is stored now, not in the middle of a test
        m.preview().render(latex);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rendered(); }, 15000));
        return m;
    }

    // Asks the page whether the formula is drawn and no rendering is under way. The answer comes
    // through a callback, so the event loop is run until it arrives; with no answer within three
    // seconds the result is false, and openPreview() asks again.
    bool rendered()
    {
        bool done = false;
        bool answered = false;
        view->page()->runJavaScript(
            QStringLiteral("!!document.querySelector('#math svg') && !document.getElementById('math').classList.contains('rendering')"),
            0, [&](const QVariant& v) {
                done = v.toBool();
                answered = true;
            });
        (void)QTest::qWaitFor([&] { return answered; }, 3000);
        return done;
    }

    // Counts pixels with a grey value below 100. Black ink counts, while white at 255 and a light
    // grey background do not, so the count stands for drawn strokes.
    static int darkPixels(const QImage& image)
    {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    }

    // Converting to ARGB32 first gives one way to read alpha: a format without an alpha channel
    // comes out as 255 everywhere.
    static bool opaque(const QImage& image)
    {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(argb.pixel(x, y)) != 255)
                    return false;
        return true;
    }

    // The view was given a pointer to the model's preview, so the window and the view in it go
    // before the model.
    void TearDown() override
    {
        window.reset();
        model.reset();
    }

    QTemporaryDir out;
    std::unique_ptr<QWidget> window;
    // A child of `window`, which deletes it; it is not to be deleted separately.
    MathPreviewView* view = nullptr;
};

TEST_F(PreviewExportTest, ExportedPNGIsTheFormulaOnOpaqueWhite)
{
    AppModel& m = openPreview(QStringLiteral("\\int_0^1 x^2\\,dx = \\frac{1}{3}"));
    const QString path = out.filePath(QStringLiteral("formula.png"));
    // The answers are used up in order, one for each save dialog.
    dialogs->answers = {path};
    m.exporter().exportPNG();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("已导出 formula.png"); }, 5000))
        << m.statusMessage().toStdString();
    ASSERT_EQ(dialogs->saveRequests.size(), 1);
    EXPECT_EQ(dialogs->saveRequests.first().suggestedName, QStringLiteral("formula.png"));

    QImage png(path);
    ASSERT_FALSE(png.isNull());
    // The picture is in device pixels: a view of 420 by 160 gives 840 by 320 on a screen with a
    // ratio of 2.
    EXPECT_EQ(png.size(), view->size() * view->devicePixelRatioF());
    EXPECT_TRUE(opaque(png));
    EXPECT_EQ(png.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_GT(darkPixels(png), 200) << "the formula is drawn";
    // With the variable set, a copy of the picture is left at that path for looking at.
    // QFile::copy does not overwrite, so an existing file there stays as it is.
    if (const QByteArray shot = qgetenv("QUILLEX_EXPORT_OUT"); !shot.isEmpty())
        QFile::copy(path, QString::fromLocal8Bit(shot));
}

TEST_F(PreviewExportTest, PNGExportErrors)
{
    AppModel& m = openPreview(QStringLiteral("x"));
    m.setStatusMessage(QStringLiteral("原样"));
    // The first dialog answers nothing, which is a cancel; the second names a file in a folder
    // that does not exist, so writing fails.
    dialogs->answers = {std::nullopt, out.filePath(QStringLiteral("no/such/folder/formula.png"))};
    m.exporter().exportPNG(); // cancelled
    // The export runs asynchronously, so the test waits for the dialog and then settles. A late
    // status or error would otherwise arrive after the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->saveRequests.size() == 1; }, 5000));
    settle();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));
    EXPECT_FALSE(m.errorMessage());

    m.exporter().exportPNG(); // unwritable
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 5000));
    EXPECT_FALSE(m.errorMessage()->isEmpty());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("原样"));
}

TEST_F(PreviewExportTest, CopiedPictureIsOpaque)
{
    AppModel& m = openPreview(QStringLiteral("a^2+b^2=c^2"));
    m.exporter().copyRenderedImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("公式图片已复制"); }, 5000));
    // Read back from the clipboard, so what is checked is the picture another program would paste.
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(opaque(copied));
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_GT(darkPixels(copied), 100);
}

TEST_F(PreviewExportTest, MathMLExportWritesFileOrReportsWhyNot)
{
    AppModel& m = openPreview(QStringLiteral("\\frac{a}{b}"));
    const QString path = out.filePath(QStringLiteral("formula.mml"));
    // One answer for each of the two exports below: a writable path, then one in a missing folder.
    dialogs->answers = {path, out.filePath(QStringLiteral("no/such/folder/formula.mml"))};
    m.exporter().exportMathML();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("已导出 MathML"); }, 8000));
    EXPECT_EQ(dialogs->saveRequests.first().suggestedName, QStringLiteral("formula.mml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString mml = QString::fromUtf8(file.readAll());
    // A fraction element shows that the formula's structure was exported, not just its letters.
    EXPECT_TRUE(mml.contains(QLatin1String("<mfrac>"))) << mml.toStdString();

    m.exporter().exportMathML();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 8000));
    EXPECT_FALSE(m.errorMessage()->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("no/such/folder/formula.mml"))));
}

TEST_F(PreviewExportTest, SvgSourceFromTheOffscreenRenderer)
{
    auto s = services();
    s.renderSVG = nullptr;
    // No preview window is opened here: the SVG source comes from the offscreen renderer alone.
    AppModel& m = makeModel(s);
    m.setLatex(QStringLiteral("\\alpha \\le \\text{长度}"));
    m.exporter().copySVGSource();
    // Waits for either outcome, so that a failure is shown with its message instead of as a
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage().startsWith(QStringLiteral("SVG")) || m.errorMessage(); }, 20000));
    ASSERT_FALSE(m.errorMessage()) << m.errorMessage()->toStdString();
    const QString svg = clipboardText();
    EXPECT_TRUE(svg.startsWith(QLatin1String("<svg"))) << svg.left(80).toStdString();
    // The size is counted in UTF-8 bytes, not characters: a Chinese character left in the source
    // counts as three.
    EXPECT_EQ(m.statusMessage(),
              QStringLiteral("SVG 源码已复制（%1 字节，可直接粘进 HTML）").arg(svg.toUtf8().size()));
}

} // namespace

/*
 * Exercises copying and exporting a formula through the model's exporter, and flattening a
 * transparent picture onto white. The SVG tests swap in a renderer that records its arguments and
 * answers from a timer, so the outcome is read from the status message, error message and
 * clipboard once the event loop has run. The other model tests use the fixture's services
 * unchanged and check refusals: an error message is set and no save dialog is requested. The
 * flattening test needs no model.
 */
#include "ModelFixture.h"

#include "model/FormulaExporter.h"
#include "render/FormulaImage.h"

#include <QFile>

namespace {

class CopyExportTest : public ModelFixture
{
protected:
    // A rendering whose SVG holds non-ASCII text, answered after `delayMs`.
    AppModel& makeModelWithRenderer(bool succeeds, int delayMs = 0)
    {
        auto s = services();
        s.renderSVG = [this, succeeds, delayMs](const QString& latex, double timeout, const QString& typed) {
            renderedLatex.append(latex);
            typedLatex.append(typed);
            timeouts.append(timeout);
            // QPromise is move-only and has to outlive this call; the shared pointer held by the
            // timer's lambda keeps it until the result is delivered. Destroying it unfinished
            // would cancel the future.
            auto promise = std::make_shared<QPromise<std::optional<FormulaImage::Rendered>>>();
            promise->start();
            QTimer::singleShot(delayMs, [promise, succeeds] {
                std::optional<FormulaImage::Rendered> r;
                if (succeeds)
                    r = FormulaImage::Rendered{QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 -500 1000 700\">"
                                                              "<title>α≤β 公式</title></svg>"),
                                               2.0, 1.0, 0.25};
                // On failure the future still finishes, carrying an empty optional, so failure
                // reaches the exporter as a result and not as a cancelled future.
                promise->addResult(r);
                promise->finish();
            });
            return promise->future();
        };
        return makeModel(s);
    }

    // One entry per render call, so the size also tells how many renders were requested.
    QStringList renderedLatex;
    QStringList typedLatex; // what the renderer falls back to
    QList<double> timeouts;
    QTemporaryDir out;
};

TEST_F(CopyExportTest, SvgCopyCountsUtf8BytesAndUsesStyleOfTheCommand)
{
    // The 50 ms delay keeps the render pending while the style changes below, so a style read only
    // on completion would show up as size 12.
    AppModel& m = makeModelWithRenderer(true, 50);
    PreviewStyle style;
    style.fontSize = 40;
    style.lettersItalic = false;
    m.setPreviewStyle(style);
    m.setLatex(QStringLiteral("ab"));
    m.exporter().copySVGSource();
    PreviewStyle later;
    later.fontSize = 12;
    m.setPreviewStyle(later); // after the command: no effect on this copy
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage().startsWith(QStringLiteral("SVG")); }, 2000));

    ASSERT_EQ(renderedLatex.size(), 1);
    EXPECT_EQ(renderedLatex.first(), style.styled(QStringLiteral("ab")));
    EXPECT_EQ(typedLatex.first(), QStringLiteral("ab"));
    EXPECT_EQ(timeouts.first(), 4.0);
    const QString svg = clipboardText();
    const FormulaImage::Rendered expected{QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 -500 1000 700\">"
                                                         "<title>α≤β 公式</title></svg>"),
                                          2.0, 1.0, 0.25};
    EXPECT_EQ(svg, FormulaImage::webSVG(expected, 40));
    const qsizetype bytes = svg.toUtf8().size();
    // Proves the sample can tell bytes from characters: α≤β公式 is 5 UTF-16 units but 2+3+2+3+3 = 13
    // bytes in UTF-8.
    EXPECT_GT(bytes, svg.size());
    EXPECT_EQ(m.statusMessage(), QStringLiteral("SVG 源码已复制（%1 字节，可直接粘进 HTML）").arg(bytes));
}

TEST_F(CopyExportTest, SvgCopyFailureLeavesClipboardAlone)
{
    AppModel& m = makeModelWithRenderer(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m.exporter().copySVGSource(); // empty formula: nothing, not even a render
    settle();
    EXPECT_TRUE(renderedLatex.isEmpty());
    EXPECT_FALSE(m.errorMessage());

    m.setLatex(QStringLiteral("\\broken{"));
    m.exporter().copySVGSource();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("这条公式渲染不出 SVG"));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(CopyExportTest, WithoutPreviewNothingIsExportedOrCopied)
{
    AppModel& m = makeModel();
    m.setLatex(QStringLiteral("x"));
    m.exporter().exportPNG();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("没有可导出的预览图像"));
    EXPECT_TRUE(dialogs->saveRequests.isEmpty());

    // Cleared so that the next wait cannot be satisfied by the previous command's message.
    m.setErrorMessage(std::nullopt);
    m.exporter().copyRenderedImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("还没有可复制的预览图像"));

    m.setErrorMessage(std::nullopt);
    m.exporter().exportMathML();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("当前公式无法转换为 MathML"));
    EXPECT_TRUE(dialogs->saveRequests.isEmpty());
}

TEST_F(CopyExportTest, EmptyFormulaHasNoMathMLAndOpensNoPanel)
{
    AppModel& m = makeModel();
    for (const QString& latex : {QString(), QStringLiteral("  \n ")}) {
        m.setErrorMessage(std::nullopt);
        m.setLatex(latex);
        m.exporter().exportMathML();
        // Checked without waiting: for blank input the error must already be set when
        // exportMathML() returns.
        EXPECT_EQ(m.errorMessage(), QStringLiteral("当前公式无法转换为 MathML"));
    }
    settle();
    EXPECT_TRUE(dialogs->saveRequests.isEmpty());
}

TEST_F(CopyExportTest, FlattenPutsPictureOnOpaqueWhite)
{
    QImage transparent(20, 10, QImage::Format_ARGB32);
    // QImage's constructor leaves the pixels uninitialised, so the background must be filled
    // before single pixels are set.
    transparent.fill(Qt::transparent);
    transparent.setPixelColor(3, 3, QColor(255, 0, 0, 255));
    transparent.setPixelColor(4, 4, QColor(0, 0, 255, 128));
    // size() counts device pixels, so it must stay 20x10 whatever the ratio, and the ratio has to
    // be carried over separately.
    transparent.setDevicePixelRatio(2.0);

    const QImage flat = FormulaExporter::flatten(transparent);
    EXPECT_EQ(flat.size(), transparent.size());
    EXPECT_EQ(flat.devicePixelRatio(), 2.0);
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_EQ(flat.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(flat.pixelColor(3, 3), QColor(255, 0, 0));
    // Half-transparent blue over white: red and green are 255 * (1 - 128/255) = 127, blue is 128 +
    // 127 = 255. The tolerance of 2 allows for rounding in the blend.
    const QColor blend = flat.pixelColor(4, 4);
    EXPECT_NEAR(blend.red(), 127, 2);
    EXPECT_NEAR(blend.green(), 127, 2);
    EXPECT_EQ(blend.blue(), 255);
}

} // namespace

/*
 * Turns one offscreen render into files on disk and a one-line report. run() asks the web layer
 * for the result and chains written() onto the future, in the application object's thread.
 * written() derives two SVG variants and a PNG from that one result, then saves them in order and
 * stops at the first that fails.
 */
#include "render/RenderSelfTest.h"

#include "core/SafeFile.h"
#include "render/FormulaImage.h"
#include "render/WebLayer.h"

#include <QCoreApplication>

namespace RenderSelfTest {

namespace {

Outcome written(const WebLayer::Rendered& rendered, const QString& stem)
{
    if (!rendered)
        return {QStringLiteral("render-svg: 渲染失败"), false};
    const QString svg = FormulaImage::flatSVG(*rendered, QStringLiteral("#000000"));
    const auto png = FormulaImage::png(svg, 11, 4);
    const QString web = FormulaImage::webSVG(*rendered, 20);

    // The stem may sit in /tmp: a link planted at an output is replaced, never written through.
    QList<std::pair<QString, QByteArray>> files{{stem + QStringLiteral(".svg"), svg.toUtf8()}};
    // A missing PNG is not a failure: the file is left out of the list and the report says png=0B.
    if (png)
        files.append({stem + QStringLiteral(".png"), *png});
    files.append({stem + QStringLiteral(".web.svg"), web.toUtf8()});
    for (const auto& [path, data] : files) {
        if (const SafeFile::Written done = SafeFile::write(path, data); !done)
            return {QStringLiteral("render-svg: 保存 ") + path + QStringLiteral(" 失败：") + done.error, false};
    }
    return {QStringLiteral("render-svg: w=%1em h=%2em depth=%3em svg=%4B png=%5B web=%6B")
                .arg(FormulaImage::shortestDecimal(rendered->widthEm), FormulaImage::shortestDecimal(rendered->heightEm),
                     FormulaImage::shortestDecimal(rendered->depthEm))
                .arg(svg.size())
                .arg(png ? png->size() : 0)
                .arg(web.size()),
            true};
}

} // namespace

QFuture<Outcome> run(const QString& latex, const QString& stem)
{
    // The stem is captured by value, since run() may have returned long before the render ends.
    return WebLayer::renderSVG(latex, 4.0).then(QCoreApplication::instance(),
                                                [stem](const WebLayer::Rendered& rendered) { return written(rendered, stem); });
}

} // namespace RenderSelfTest

#include "render/RenderSelfTest.h"

#include "core/SafeFile.h"
#include "render/FormulaImage.h"
#include "render/WebLayer.h"

#include <QCoreApplication>

namespace RenderSelfTest {

namespace {

// The stem may sit in /tmp: a link planted at an output is replaced, never written through.
void writeAtomically(const QString& path, const QByteArray& data)
{
    SafeFile::write(path, data);
}

QString written(const WebLayer::Rendered& rendered, const QString& stem)
{
    if (!rendered)
        return QStringLiteral("render-svg: 渲染失败");
    const QString svg = FormulaImage::flatSVG(*rendered, QStringLiteral("#000000"));
    writeAtomically(stem + QStringLiteral(".svg"), svg.toUtf8());
    const auto png = FormulaImage::png(svg, 11, 4);
    if (png)
        writeAtomically(stem + QStringLiteral(".png"), *png);
    const QString web = FormulaImage::webSVG(*rendered, 20);
    writeAtomically(stem + QStringLiteral(".web.svg"), web.toUtf8());
    return QStringLiteral("render-svg: w=%1em h=%2em depth=%3em svg=%4B png=%5B web=%6B")
        .arg(FormulaImage::shortestDecimal(rendered->widthEm), FormulaImage::shortestDecimal(rendered->heightEm),
             FormulaImage::shortestDecimal(rendered->depthEm))
        .arg(svg.size())
        .arg(png ? png->size() : 0)
        .arg(web.size());
}

} // namespace

QFuture<QString> run(const QString& latex, const QString& stem)
{
    return WebLayer::renderSVG(latex, 4.0).then(QCoreApplication::instance(),
                                                [stem](const WebLayer::Rendered& rendered) { return written(rendered, stem); });
}

} // namespace RenderSelfTest

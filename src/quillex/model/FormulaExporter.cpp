/*
 * Copies the note's formula or its picture to the clipboard, or writes it to a file the user
 * picks. Copying LaTeX finishes within the call; the other operations wait on a future from the
 * SVG renderer or the preview and finish in a callback, so the note may have changed by then. What
 * must match the moment of the request is therefore copied first. A completed or failed operation
 * ends in a status or an alert, while a cancelled file dialog ends silently.
 */
#include "model/FormulaExporter.h"

#include "core/FutureWatch.h"
#include "core/SafeFile.h"
#include "l10n/L10n.h"
#include "model/NoteOnScreen.h"
#include "platform/FileDialogs.h"
#include "render/PreviewController.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace {

// A file the user chose is replaced whole or not at all; the reason of a failure is shown.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& data)
{
    // The result is inverted for the callers: a value is the error text to show, and nullopt means
    // the file was written.
    if (const auto written = SafeFile::write(path, data); !written)
        return written.error;
    return std::nullopt;
}

} // namespace

FormulaExporter::FormulaExporter(const NoteOnScreen& note, PreviewController& preview,
                                 ModelServices::SVGRenderer renderSVG, std::shared_ptr<FileDialogs> dialogs,
                                 QObject* parent)
    : QObject(parent), m_note(note), m_preview(preview), m_renderSVG(std::move(renderSVG)), m_dialogs(std::move(dialogs))
{
}

// An empty formula leaves the clipboard untouched and reports nothing, even when `silent` is
// false.
void FormulaExporter::copyLatex(bool silent)
{
    const QString latex = m_note.latex;
    if (latex.isEmpty())
        return;
    putTextOnClipboard(latex);
    if (!silent)
        emit status(L(QStringLiteral("LaTeX 已复制")));
}

void FormulaExporter::copySVGSource()
{
    const QString latex = m_note.latex;
    if (latex.isEmpty())
        return;
    // The callback reuses this copy, so the SVG gets the font size of the style it was rendered
    // with even if the note's style changes meanwhile.
    const PreviewStyle style = m_note.style;
    whenFinished(this, m_renderSVG(style.styled(latex), renderTimeout, latex),
                 [this, style](const QFuture<std::optional<FormulaImage::Rendered>>& done) {
                     const auto rendered = resultOf(done);
                     if (!rendered || !*rendered) {
                         // Two levels are checked: the future may give no result at all, or the
                         // renderer may answer without a picture.
                         emit alert(L(QStringLiteral("这条公式渲染不出 SVG")));
                         return;
                     }
                     const QString svg = FormulaImage::webSVG(**rendered, style.fontSize);
                     putTextOnClipboard(svg);
                     // The size is counted in UTF-8 bytes, not in QString's UTF-16 units: an "é"
                     // adds 2 here but only 1 to svg.size().
                     emit status(L(QStringLiteral("SVG 源码已复制（") + QString::number(svg.toUtf8().size())
                                                + QStringLiteral(" 字节，可直接粘进 HTML）")));
                 });
}

void FormulaExporter::withSnapshot(const QString& missing, std::function<void(const QImage&)> use)
{
    whenFinished(this, m_preview.snapshot(), [this, missing, use = std::move(use)](const QFuture<QImage>& done) {
        const auto snapshot = resultOf(done);
        if (!snapshot || snapshot->isNull()) {
            emit alert(missing);
            return;
        }
        use(*snapshot);
    });
}

void FormulaExporter::copyRenderedImage()
{
    withSnapshot(L(QStringLiteral("还没有可复制的预览图像")), [this](const QImage& snapshot) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setImage(flatten(snapshot));
        emit status(L(QStringLiteral("公式图片已复制")));
    });
}

void FormulaExporter::exportPNG()
{
    withSnapshot(L(QStringLiteral("没有可导出的预览图像")), [this](const QImage& snapshot) {
        // The dialog opens after the snapshot is taken, so the file holds that picture whatever
        // happens to the preview while the user chooses.
        const auto path = m_dialogs->chooseFileToSave({QStringLiteral("formula.png"), {QStringLiteral("*.png")}});
        if (!path)
            return;

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoding goes to memory first, so a failure here leaves the chosen file as it was.
        if (!flatten(snapshot).save(&buffer, "PNG") || png.isEmpty()) {
            emit alert(L(QStringLiteral("导出失败")));
            return;
        }
        if (const auto error = writeAtomically(*path, png)) {
            emit alert(*error);
            return;
        }
        emit status(L(QStringLiteral("已导出 ") + QFileInfo(*path).fileName()));
    });
}

void FormulaExporter::exportMathML()
{
    const QString latex = m_note.latex;
    // The page answers an empty formula with an empty math element: nothing worth a file.
    if (latex.trimmed().isEmpty()) {
        emit alert(L(QStringLiteral("当前公式无法转换为 MathML")));
        return;
    }
    whenFinished(this, m_preview.mathML(latex), [this](const QFuture<QString>& done) {
        // A future without a result and an empty answer both become an empty string and share one
        // alert, before any file dialog opens.
        const QString mathML = resultOf(done).value_or(QString());
        if (mathML.isEmpty()) {
            emit alert(L(QStringLiteral("当前公式无法转换为 MathML")));
            return;
        }
        const auto path = m_dialogs->chooseFileToSave({QStringLiteral("formula.mml"), {QStringLiteral("*.mml *.xml")}});
        if (!path)
            return;
        if (const auto error = writeAtomically(*path, mathML.toUtf8())) {
            emit alert(*error);
            return;
        }
        emit status(L(QStringLiteral("已导出 MathML")));
    });
}

void FormulaExporter::putTextOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QImage FormulaExporter::flatten(const QImage& image)
{
    // RGB32 keeps no alpha, so the white must be filled in before drawing: a half-transparent
    // black pixel ends up mid grey.
    QImage flat(image.size(), QImage::Format_RGB32);
    // Both images need the same ratio to map pixel to pixel. At ratio 2, a 400x200 picture is
    // drawn 200x100 units large and would cover only a quarter of a ratio 1 canvas.
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    return flat;
}

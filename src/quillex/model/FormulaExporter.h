#pragma once

#include "model/ModelServices.h"
#include "model/StatusTone.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class FileDialogs;
class PreviewController;
struct NoteOnScreen;

// Hands the note's formula out: its LaTeX or the SVG source (rendered offscreen in the
// style of the moment) on the clipboard, the live preview's picture on the clipboard or in a
// PNG file, and the preview page's MathML in a file. Reports by its status and alert
// signals. Main thread only.
class FormulaExporter : public QObject
{
    Q_OBJECT

public:
    // Seconds the offscreen rendering of an SVG copy may take.
    static constexpr double renderTimeout = 4.0;

    // `note` and `preview` must outlive the exporter.
    FormulaExporter(const NoteOnScreen& note, PreviewController& preview, ModelServices::SVGRenderer renderSVG,
                    std::shared_ptr<FileDialogs> dialogs, QObject* parent = nullptr);

    // `silent`: the status line is left as it is (the recognition reports the copy itself).
    void copyLatex(bool silent = false);
    void copySVGSource();
    void copyRenderedImage();
    void exportPNG();
    void exportMathML();

    // The picture drawn over an opaque white background of the same size.
    static QImage flatten(const QImage& image);
    // Replaces whatever the clipboard holds by `text` alone.
    static void putTextOnClipboard(const QString& text);

signals:
    void status(const QString& text, StatusTone tone = StatusTone::normal);
    void alert(const QString& message);

private:
    // Runs `use` with the live preview's picture once it is taken, or shows `missing`.
    void withSnapshot(const QString& missing, std::function<void(const QImage&)> use);

    const NoteOnScreen& m_note;
    PreviewController& m_preview;
    ModelServices::SVGRenderer m_renderSVG;
    std::shared_ptr<FileDialogs> m_dialogs;
};

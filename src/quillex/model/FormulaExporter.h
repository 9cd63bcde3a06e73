#pragma once

#include "model/AppModel.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class FileDialogs;

// Hands the model's formula out: its LaTeX or the SVG source (rendered offscreen in the
// style of the moment) on the clipboard, the live preview's picture on the clipboard or in a
// PNG file, and the preview page's MathML in a file. Reports in the model's status line, or
// its error message. Main thread only; owned by the model.
class FormulaExporter : public QObject
{
    Q_OBJECT

public:
    // `model` must outlive the exporter (the model owns it).
    FormulaExporter(AppModel& model, AppModel::Services::SVGRenderer renderSVG, std::shared_ptr<FileDialogs> dialogs,
                    QObject* parent = nullptr);

    // `silent`: the status line is left as it is (the recognition reports the copy itself).
    void copyLatex(bool silent);
    void copySVGSource();
    void copyRenderedImage();
    void exportPNG();
    void exportMathML();

    // The picture drawn over an opaque white background of the same size.
    static QImage flatten(const QImage& image);
    // Replaces whatever the clipboard holds by `text` alone.
    static void putTextOnClipboard(const QString& text);

private:
    // Runs `use` with the live preview's picture once it is taken, or shows `missing`.
    void withSnapshot(const QString& missing, std::function<void(const QImage&)> use);

    AppModel& m_model;
    AppModel::Services::SVGRenderer m_renderSVG;
    std::shared_ptr<FileDialogs> m_dialogs;
};

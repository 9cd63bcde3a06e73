#pragma once

#include "core/Expected.h"
#include "render/FormulaImage.h"
#include "word/WordBridge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Insert packages: a minimal Word document (.docx, a stored ZIP) with one paragraph that
// holds a native equation or a picture of the formula. The builders are pure; prepare()
// also writes the package into the Word insert folder.
namespace WordExport {

// The Office Math Markup body of a formula and the parser's warnings.
struct Built
{
    QString omml;
    QStringList warnings;
};

// A package written into the insert folder. The caller removes the file when done.
struct Prepared
{
    QString path;
    QStringList warnings; // commands not converted; always empty for a picture
};

// Why a package was not made: one of the bridge's errors (an empty formula), or a failure
// of the file system or of the picture, carried as its own text.
class Error
{
public:
    Error(const WordBridge::BridgeError& error) : m_bridge(error) {}
    static Error other(const QString& description)
    {
        Error e(WordBridge::BridgeError::emptyFormula());
        e.m_bridge.reset();
        e.m_other = description;
        return e;
    }

    const std::optional<WordBridge::BridgeError>& bridge() const { return m_bridge; }
    QString localizedDescription() const { return m_bridge ? m_bridge->errorDescription() : m_other; }

    bool operator==(const Error&) const = default;

private:
    std::optional<WordBridge::BridgeError> m_bridge;
    QString m_other;
};

// Tokenise, parse and write: the equation's body and what did not convert.
Built build(const QString& latex);

// The native-equation package. display: on its own line; link: the round-trip link put
// around the equation (none or empty: no link). Fails with emptyFormula.
Expected<QByteArray, Error> docx(const QString& latex, bool display, const std::optional<QString>& link);
// The same of an equation built already.
Expected<QByteArray, Error> docx(const Built& built, bool display, const std::optional<QString>& link);

// The picture package: the PNG, and the flattened SVG beside it when the picture has SVG.
// Without a PNG the flattened SVG is rasterised here (a package never points at a missing
// part); when that fails too, nothing is built.
Expected<QByteArray, Error> docx(const FormulaImage::Rendered& picture, const std::optional<QByteArray>& png,
                                 double pointSize, const QString& latex, bool display, const QString& color);

// Build and write atomically into WordBridge::inboxDirectory().
Expected<Prepared, Error> prepare(const QString& latex, bool display, const std::optional<QString>& link);
// Writes a package built already, with the warnings of its equation.
Expected<Prepared, Error> place(const QByteArray& docx, const QStringList& warnings = {});
Expected<Prepared, Error> prepare(const FormulaImage::Rendered& picture, const std::optional<QByteArray>& png,
                                  double pointSize, const QString& latex, bool display, const QString& color);

// "formula-" + 8 upper-case hexadecimal digits of a new UUID + ".docx".
QString packageFileName();

// The picture's size in EMU and its baseline shift in half-points, rounded half away from
// zero; sizes that are not finite count as 0 and everything is kept within the ranges
// the format allows.
struct PictureGeometry
{
    qint64 cx = 0;
    qint64 cy = 0;
    qint64 position = 0;
};
PictureGeometry pictureGeometry(const FormulaImage::Rendered& picture, double pointSize);

} // namespace WordExport

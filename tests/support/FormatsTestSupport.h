#pragma once

// Small helpers of the formats tests: reading back stored ZIP archives and checking XML.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

namespace FormatsTest {

inline quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

inline quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

struct ZipPart
{
    QString name;
    QByteArray data;
};

// The entries of a stored archive, read by walking its local headers.
inline QList<ZipPart> readStoredZip(const QByteArray& zip)
{
    QList<ZipPart> parts;
    qsizetype at = 0;
    while (at + 30 <= zip.size() && le32(zip, at) == 0x04034B50) {
        const quint32 size = le32(zip, at + 18);
        const quint16 nameLength = le16(zip, at + 26);
        const quint16 extra = le16(zip, at + 28);
        const qsizetype nameAt = at + 30;
        const qsizetype dataAt = nameAt + nameLength + extra;
        parts.append({QString::fromUtf8(zip.mid(nameAt, nameLength)), zip.mid(dataAt, size)});
        at = dataAt + size;
    }
    return parts;
}

inline std::optional<QByteArray> part(const QByteArray& zip, const QString& name)
{
    for (const ZipPart& p : readStoredZip(zip))
        if (p.name == name)
            return p.data;
    return std::nullopt;
}

// Empty when the text is well-formed XML, else the parser's message.
inline QString xmlError(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// Runs python3 with a script and arguments; its standard output, or nothing on failure.
inline std::optional<QString> python(const QString& script, const QStringList& args = {})
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace FormatsTest

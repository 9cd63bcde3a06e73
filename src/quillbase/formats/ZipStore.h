#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Writes uncompressed ("stored") ZIP archives in memory: no ZIP64, encryption, data
// descriptors, extra fields or comments; names in UTF-8 (flag bit 11), dated 1980-01-01.
namespace ZipStore {

struct Entry
{
    QString name;      // forward slashes, no leading slash, no folder entries
    QByteArray data;
};

// The archive, or nothing when it would not fit the format's 16- and 32-bit fields
// (65,535 entries, names of 65,535 bytes, sizes and offsets below 4 GiB).
std::optional<QByteArray> archive(const QList<Entry>& entries);

// The CRC-32 of ZIP, gzip and PNG.
quint32 crc32(QByteArrayView data);

} // namespace ZipStore

/*
 * Builds a stored ZIP archive in one byte array. archive() makes a single pass over the entries,
 * writing each local header, name and data to the output while collecting the matching directory
 * records in a second buffer, which is appended last, when its offset is known. Sizes and
 * checksums are worked out before each header is written, so no header is patched afterwards.
 */
#include "formats/ZipStore.h"

#include <array>
#include <limits>

namespace ZipStore {

namespace {

constexpr quint16 version = 20;
constexpr quint16 utf8Names = 0x0800;
constexpr quint16 dosDate1980 = 0x0021; // 1980-01-01
constexpr qint64 max32 = std::numeric_limits<quint32>::max();
constexpr qint64 max16 = std::numeric_limits<quint16>::max();

// ZIP fields are little-endian whatever the host: 0x0403 goes out as 03 04.
void append16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void append32(QByteArray& out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

} // namespace

quint32 crc32(QByteArrayView data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; with the final inversion, empty data
    // gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::optional<QByteArray> archive(const QList<Entry>& entries)
{
    if (entries.size() > max16)
        return std::nullopt;
    QByteArray out;
    QByteArray central;
    // Only a reservation, so an estimate will do: 22 bytes for the end record and, per entry, 30
    // for the local header and 46 for the directory record. The name is stored twice, at up to
    // three UTF-8 bytes per UTF-16 unit.
    qsizetype total = 22;
    for (const Entry& e : entries)
        total += 30 + 46 + 2 * e.name.size() * 3 + e.data.size();
    out.reserve(total);

    for (const Entry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const qint64 offset = out.size();
        // Checked before the narrowing casts below, which would drop the high bits without notice.
        // The offset is where this entry's local header starts.
        if (name.size() > max16 || e.data.size() > max32 || offset > max32)
            return std::nullopt;
        const quint32 crc = crc32(e.data);
        const quint32 size = quint32(e.data.size());

        append32(out, 0x04034B50);
        append16(out, version);
        append16(out, utf8Names);
        append16(out, 0);           // stored
        append16(out, 0);           // 00:00:00
        append16(out, dosDate1980);
        append32(out, crc);
        append32(out, size);
        append32(out, size);
        append16(out, quint16(name.size()));
        append16(out, 0);           // no extra field
        out.append(name);
        out.append(e.data);

        append32(central, 0x02014B50);
        append16(central, version); // made by: 2.0, MS-DOS attributes
        append16(central, version);
        append16(central, utf8Names);
        append16(central, 0);
        append16(central, 0);
        append16(central, dosDate1980);
        append32(central, crc);
        append32(central, size);
        append32(central, size);
        append16(central, quint16(name.size()));
        append16(central, 0);       // extra field
        append16(central, 0);       // comment
        append16(central, 0);       // disk number
        append16(central, 0);       // internal attributes
        append32(central, 0);       // external attributes
        append32(central, quint32(offset));
        central.append(name);
    }

    const qint64 centralOffset = out.size();
    if (centralOffset > max32 || central.size() > max32)
        return std::nullopt;
    out.append(central);
    append32(out, 0x06054B50);
    append16(out, 0);
    append16(out, 0);
    // Entries on this disk, then in the whole archive: the same number, as there is one disk.
    append16(out, quint16(entries.size()));
    append16(out, quint16(entries.size()));
    append32(out, quint32(central.size()));
    append32(out, quint32(centralOffset));
    append16(out, 0);
    return out;
}

} // namespace ZipStore

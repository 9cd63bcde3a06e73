#include "core/NativePath.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace NativePath {

namespace {

constexpr char16_t keptBase = 0xDC00;

bool isContinuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `i` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
qsizetype sequenceAt(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes.at(k)) : uchar(0); };
    const uchar lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    const uchar second = at(i + 1);
    if (second < low || second > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (!isContinuation(at(i + k)))
            return 0;
    }
    return length;
}

// Well-formed UTF-8 as text, a byte-order mark included: QString::fromUtf8() drops one at
// the start of what it is given, and a stretch may start right after a kept byte.
QString fromUtf8(const char* bytes, qsizetype length)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, length));
}

bool isKeptByte(QChar c)
{
    return c.unicode() >= keptBase + 0x80 && c.unicode() <= keptBase + 0xFF;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype run = 0; // start of the well-formed stretch not yet added
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = sequenceAt(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        text += fromUtf8(bytes.constData() + run, i - run);
        text += QChar(char16_t(keptBase + uchar(bytes.at(i))));
        run = ++i;
    }
    text += fromUtf8(bytes.constData() + run, bytes.size() - run);
    return text;
}

QByteArray encode(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // A pair is a character, whatever its low half.
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!isKeptByte(c))
            continue;
        bytes += QStringView(path).mid(run, i - run).toUtf8();
        bytes += char(c.unicode() - keptBase);
        run = i + 1;
    }
    bytes += QStringView(path).mid(run).toUtf8();
    return bytes;
}

QUrl fileURL(const QString& absolutePath)
{
    if (std::none_of(absolutePath.begin(), absolutePath.end(), isKeptByte))
        return QUrl::fromLocalFile(absolutePath);
    // Percent-encoded whole: QUrl keeps what is not UTF-8 as it is.
    return QUrl::fromEncoded("file://" + encode(absolutePath).toPercentEncoding("/"), QUrl::StrictMode);
}

QString fromURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // A host names a share, which only Qt's own reading knows what to do with.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    return decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString currentDirectory()
{
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return decode(QByteArray(buffer.constData()));
}

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list.append(decode(QByteArray(argv[i])));
    return list;
}

} // namespace NativePath

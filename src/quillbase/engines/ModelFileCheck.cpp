#include "engines/ModelFileCheck.h"

#include "core/RegularFile.h"
#include "engines/TexoVocabulary.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QPair>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace ModelFileCheck {

namespace {

// One field of a protocol-buffer message.
struct Field
{
    quint64 number = 0;
    int wireType = 0;
    quint64 value = 0;  // varint fields
    qint64 start = 0;   // length-delimited fields: where the payload begins ...
    qint64 length = 0;  // ... and how long it is
};

enum WireType { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

// Real models have a few thousand fields in these two levels; a file built to be slow to
// walk is refused.
constexpr int kFieldBudget = 1'000'000;

bool readVarint(QFile& file, qint64& pos, qint64 end, quint64& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        char byte = 0;
        if (pos >= end || !file.getChar(&byte))
            return false;
        ++pos;
        value |= quint64(quint8(byte) & 0x7f) << shift;
        if (!(quint8(byte) & 0x80))
            return true;
    }
    return false;
}

// Walks the fields of the message that fills [begin, end); false when it does not parse to
// exactly its end or `visit` refuses a field.
bool walk(QFile& file, qint64 begin, qint64 end, int& budget, const std::function<bool(const Field&)>& visit)
{
    qint64 pos = begin;
    if (!file.seek(pos))
        return false;
    while (pos < end) {
        if (--budget < 0)
            return false;
        quint64 tag = 0;
        if (!readVarint(file, pos, end, tag))
            return false;
        Field field;
        field.number = tag >> 3;
        field.wireType = int(tag & 7);
        if (field.number == 0 || field.number > 0x1fffffff)
            return false;
        switch (field.wireType) {
        case varint:
            if (!readVarint(file, pos, end, field.value))
                return false;
            break;
        case fixed64:
        case fixed32:
            field.start = pos;
            field.length = field.wireType == fixed64 ? 8 : 4;
            pos += field.length;
            break;
        case lengthDelimited: {
            quint64 length = 0;
            if (!readVarint(file, pos, end, length) || length > quint64(end - pos))
                return false;
            field.start = pos;
            field.length = qint64(length);
            pos += field.length;
            break;
        }
        default: // groups are not used by the format; anything else is not protobuf at all
            return false;
        }
        if (pos > end || !visit(field) || !file.seek(pos))
            return false;
    }
    return pos == end;
}

// The wire type a known field must have; -1 for a field this check does not know.
int expectedType(const QHash<quint64, int>& known, quint64 number)
{
    return known.value(number, -1);
}

bool onnxStructure(QFile& file)
{
    // ModelProto and GraphProto fields as the format defines them.
    static const QHash<quint64, int> modelFields = {
        {1, varint}, {2, lengthDelimited}, {3, lengthDelimited}, {4, lengthDelimited}, {5, varint},
        {6, lengthDelimited}, {7, lengthDelimited}, {8, lengthDelimited}, {14, lengthDelimited},
        {20, lengthDelimited}, {25, lengthDelimited}};
    static const QHash<quint64, int> graphFields = {
        {1, lengthDelimited}, {2, lengthDelimited}, {5, lengthDelimited}, {10, lengthDelimited},
        {11, lengthDelimited}, {12, lengthDelimited}, {13, lengthDelimited}, {14, lengthDelimited},
        {15, lengthDelimited}};

    int budget = kFieldBudget;
    bool hasVersion = false;
    bool hasOpset = false;
    std::optional<Field> graph;
    const bool modelParses = walk(file, 0, file.size(), budget, [&](const Field& f) {
        const int expected = expectedType(modelFields, f.number);
        if (expected >= 0 && expected != f.wireType)
            return false;
        if (f.number == 1)
            hasVersion = f.value > 0;
        else if (f.number == 8)
            hasOpset = true;
        else if (f.number == 7)
            graph = f;
        return true;
    });
    if (!modelParses || !hasVersion || !hasOpset || !graph)
        return false;

    int inputs = 0;
    int outputs = 0;
    const bool graphParses = walk(file, graph->start, graph->start + graph->length, budget, [&](const Field& f) {
        const int expected = expectedType(graphFields, f.number);
        if (expected >= 0 && expected != f.wireType)
            return false;
        inputs += f.number == 11;
        outputs += f.number == 12;
        return true;
    });
    return graphParses && inputs > 0 && outputs > 0;
}

// What identifies one version of a file: a replaced file is a new inode, an edited one has
// a new change time.
struct Stamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
                 qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

bool isOnnxModel(const QString& path)
{
    // Non-blocking, so that a FIFO under a model's name is refused at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return onnxStructure(file);
}

bool isTexoTokenizer(const QString& path)
{
    const std::optional<QByteArray> bytes = RegularFile::read(path, maxTokenizerBytes);
    if (!bytes)
        return false;
    return TexoVocabulary::fromDocument(QJsonDocument::fromJson(*bytes)).hasValue();
}

bool isValidTexoFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".onnx")))
        return isOnnxModel(path);
    if (name == QLatin1String("tokenizer.json"))
        return isTexoTokenizer(path);
    return true;
}

bool isValidTexoFileCached(const QString& path)
{
    static QMutex lock;
    static QHash<QString, QPair<Stamp, bool>> known;

    const std::optional<Stamp> before = stampOf(path);
    if (!before)
        return false;
    {
        const QMutexLocker guard(&lock);
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->first == *before)
            return it->second;
    }
    const bool valid = isValidTexoFile(path);
    // A file that changed while it was read is judged again next time.
    if (stampOf(path) == before) {
        const QMutexLocker guard(&lock);
        known.insert(path, {*before, valid});
    }
    return valid;
}

} // namespace ModelFileCheck

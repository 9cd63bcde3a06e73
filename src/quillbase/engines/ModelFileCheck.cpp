#include "engines/ModelFileCheck.h"

#include "core/FileVersion.h"
#include "core/RegularFile.h"
#include "engines/ModelLoadFailures.h"
#include "engines/TexoDecoderSteps.h"
#include "engines/TexoVocabulary.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QPair>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Real models have a few thousand fields in the levels walked; a file built to be slow to
// walk is refused.
constexpr int kFieldBudget = 1'000'000;
// Longer names are read only this far (no name of the contract comes near it).
constexpr qint64 kNameBytes = 1024;

// Reads a file by position through a small window: a walk touches a few bytes around each
// field header and skips the payloads, so a model of 54 MB costs a few thousand small reads
// however large its weights.
class Reader
{
public:
    Reader(int fd, qint64 size) : m_fd(fd), m_size(size) {}

    qint64 size() const { return m_size; }

    bool byte(qint64 pos, quint8& out)
    {
        if (pos < 0 || pos >= m_size)
            return false;
        if (pos < m_start || pos >= m_start + m_filled) {
            const ssize_t n = ::pread(m_fd, m_window, sizeof m_window, off_t(pos));
            if (n <= 0)
                return false;
            m_start = pos;
            m_filled = n;
        }
        out = quint8(m_window[pos - m_start]);
        return true;
    }

    bool bytes(qint64 pos, qint64 length, QByteArray& out)
    {
        out.resize(length);
        for (qint64 i = 0; i < length; ++i) {
            quint8 b = 0;
            if (!byte(pos + i, b))
                return false;
            out[i] = char(b);
        }
        return true;
    }

private:
    int m_fd;
    qint64 m_size;
    char m_window[512];
    qint64 m_start = 0;
    qint64 m_filled = 0;
};

bool readVarint(Reader& file, qint64& pos, qint64 end, quint64& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        quint8 byte = 0;
        if (pos >= end || !file.byte(pos, byte))
            return false;
        ++pos;
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Walks the fields of the message that fills [begin, end); false when it does not parse to
// exactly its end or `visit` refuses a field.
bool walk(Reader& file, qint64 begin, qint64 end, int& budget, const std::function<bool(const Field&)>& visit)
{
    qint64 pos = begin;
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
        if (pos > end || !visit(field))
            return false;
    }
    return pos == end;
}

// The wire type a known field must have; -1 for a field this check does not know.
int expectedType(const QHash<quint64, int>& known, quint64 number)
{
    return known.value(number, -1);
}

// The text of the length-delimited field `number` of the message `within` (ValueInfoProto
// and TensorProto keep their name there); false when the message does not parse.
bool nameOf(Reader& file, const Field& within, quint64 number, int& budget, QString& name)
{
    return walk(file, within.start, within.start + within.length, budget, [&](const Field& f) {
        if (f.number != number)
            return true;
        if (f.wireType != lengthDelimited)
            return false;
        QByteArray bytes;
        if (!file.bytes(f.start, std::min(f.length, kNameBytes), bytes))
            return false;
        name = QString::fromUtf8(bytes);
        return true;
    });
}

std::optional<OnnxNames> onnxStructure(Reader& file)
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
        return std::nullopt;

    QStringList inputs;
    OnnxNames names;
    QList<Field> initializers;
    const bool graphParses = walk(file, graph->start, graph->start + graph->length, budget, [&](const Field& f) {
        const int expected = expectedType(graphFields, f.number);
        if (expected >= 0 && expected != f.wireType)
            return false;
        if (f.number == 11 || f.number == 12) {
            QString name;
            if (!nameOf(file, f, 1, budget, name))
                return false;
            (f.number == 11 ? inputs : names.outputs).append(name);
        } else if (f.number == 5) {
            initializers.append(f);
        }
        return true;
    });
    if (!graphParses || inputs.isEmpty() || names.outputs.isEmpty())
        return std::nullopt;

    // Graphs of older versions list their weights among the inputs too.
    QSet<QString> valued;
    for (const Field& f : std::as_const(initializers)) {
        QString name;
        if (!nameOf(file, f, 8, budget, name))
            return std::nullopt;
        valued.insert(name);
    }
    for (const QString& input : std::as_const(inputs)) {
        if (!valued.contains(input))
            names.inputs.append(input);
    }
    return names;
}

} // namespace

std::optional<OnnxNames> onnxNames(const QString& path)
{
    // Non-blocking, so that a FIFO under a model's name is refused at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<OnnxNames> names;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        Reader file(fd, qint64(info.st_size));
        names = onnxStructure(file);
    }
    ::close(fd);
    return names;
}

bool isOnnxModel(const QString& path)
{
    return onnxNames(path).has_value();
}

bool isTexoTokenizer(const QString& path)
{
    const std::optional<QByteArray> bytes = RegularFile::read(path, maxTokenizerBytes);
    if (!bytes)
        return false;
    return TexoVocabulary::fromDocument(QJsonDocument::fromJson(*bytes)).hasValue();
}

std::optional<GraphContract> texoContract(const QString& fileName)
{
    // What the runner feeds and reads (TexoRunner, TexoDecoderSteps).
    if (fileName == QLatin1String("encoder_model.onnx")) {
        const QStringList pixels{QStringLiteral("pixel_values")};
        return GraphContract{pixels, pixels, {QStringLiteral("last_hidden_state")}};
    }
    if (fileName == QLatin1String("decoder_model_merged.onnx")) {
        const QStringList required{QStringLiteral("input_ids"), QStringLiteral("encoder_hidden_states")};
        return GraphContract{required + QStringList{QStringLiteral("use_cache_branch")} + TexoDecoderSteps::pastNames(),
                             required, {QStringLiteral("logits")}};
    }
    return std::nullopt;
}

std::optional<QString> contractProblem(const OnnxNames& names, const GraphContract& contract)
{
    for (const QString& name : contract.required) {
        if (!names.inputs.contains(name))
            return QStringLiteral("没有输入 ") + name;
    }
    for (const QString& name : contract.read) {
        if (!names.outputs.contains(name))
            return QStringLiteral("没有输出 ") + name;
    }
    for (const QString& name : names.inputs) {
        if (!contract.fed.contains(name))
            return QStringLiteral("多了输入 ") + name;
    }
    return std::nullopt;
}

namespace {

// A graph the runtime has refused in this very version is not the model, however it looks.
Verdict withLoadFailure(const QString& path, const FileVersion& version, Verdict verdict)
{
    if (verdict && path.endsWith(QLatin1String(".onnx"))) {
        if (auto why = ModelLoadFailures::shared().reason(path, version))
            return {Verdict::Kind::unloadable, std::move(*why)};
    }
    return verdict;
}

} // namespace

Verdict checkTexoFile(const QString& path)
{
    const std::optional<FileVersion> version = FileVersion::of(path);
    Verdict verdict = checkTexoStructure(path);
    return version ? withLoadFailure(path, *version, std::move(verdict)) : verdict;
}

Verdict checkTexoStructure(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {Verdict::Kind::missing, {}};
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".onnx"))) {
        const std::optional<OnnxNames> names = onnxNames(path);
        if (!names)
            return {Verdict::Kind::unreadable, {}};
        if (const auto contract = texoContract(name)) {
            if (const auto problem = contractProblem(*names, *contract))
                return {Verdict::Kind::wrongModel, *problem};
        }
        return {};
    }
    if (name == QLatin1String("tokenizer.json") && !isTexoTokenizer(path))
        return {Verdict::Kind::unreadable, {}};
    return {};
}

Verdict checkTexoFileCached(const QString& path)
{
    static QMutex lock;
    static QHash<QString, QPair<FileVersion, Verdict>> known;

    const std::optional<FileVersion> before = FileVersion::of(path);
    if (!before)
        return {Verdict::Kind::missing, {}};
    {
        const QMutexLocker guard(&lock);
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->first == *before)
            return withLoadFailure(path, *before, it->second);
    }
    const Verdict verdict = checkTexoStructure(path);
    // A file that changed while it was read is judged again next time.
    if (FileVersion::of(path) == before) {
        const QMutexLocker guard(&lock);
        known.insert(path, {*before, verdict});
    }
    return withLoadFailure(path, *before, verdict);
}

} // namespace ModelFileCheck

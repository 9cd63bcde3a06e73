/*
 * Runs ONNX models through the C functions of ort_shim.h. Creating a session first binds the
 * runtime library, once for the whole process and under a lock, then opens the model and reads its
 * input and output names. A run lends the callers' tensors to the shim for the length of the call,
 * copies the results into Qt lists and frees the shim's buffers. Each session owns its handle,
 * which moves pass on and the destructor releases.
 */
#include "engines/OrtSession.h"

#include "ort_shim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#ifndef QUILLEX_SOURCE_DIR
#error "QUILLEX_SOURCE_DIR must name the checkout (recorded at build time)"
#endif

// Shapes and integer elements cross the C interface by reinterpret_cast between these two types,
// which may be distinct even where both have 64 bits.
static_assert(sizeof(qint64) == sizeof(int64_t) && alignof(qint64) == alignof(int64_t));
static_assert(sizeof(bool) == 1, "bool tensors are passed as one byte per element");

namespace {

const char* const kLibraryName = "libonnxruntime.so.1";

struct Binding
{
    std::mutex lock;
    bool bound = false;
};

Binding& binding()
{
    static Binding b;
    return b;
}

QString lastError()
{
    return QString::fromUtf8(qlxh_last_error());
}

// Each name belongs to the caller once returned, so it is copied and then freed. A null name is
// skipped, which can leave the list shorter than `count`.
QStringList readNames(void* handle, int count, const char* (*nameAt)(void*, int))
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const char* name = nameAt(handle, i);
        if (!name)
            continue;
        names.append(QString::fromUtf8(name));
        qlxh_free_name(name);
    }
    return names;
}

// Whether the element array of a tensor holds exactly `count` elements of its type.
bool holds(const OrtTensor& t, qint64 count)
{
    switch (t.type) {
    case OrtDataType::Float:
        return t.floats.size() == count;
    case OrtDataType::Int64:
        return t.int64s.size() == count;
    case OrtDataType::Bool:
        return t.bools.size() == count;
    }
    // Any other type value counts as a mismatch, so run() returns before it would ask elements()
    // for a pointer.
    return false;
}

// The pointer is borrowed from the tensor's own list and holds only while that tensor lives
// unchanged.
const void* elements(const OrtTensor& t)
{
    switch (t.type) {
    case OrtDataType::Float:
        return t.floats.constData();
    case OrtDataType::Int64:
        return t.int64s.constData();
    case OrtDataType::Bool:
        return t.bools.constData();
    }
    return nullptr;
}

void freeOutput(QlxhIO& out)
{
    qlxh_free_buffer(const_cast<int64_t*>(out.shape));
    qlxh_free_buffer(out.data);
    out.shape = nullptr;
    out.data = nullptr;
}

// Copies shape and elements, so it must come before freeOutput() on the same slot. A rank of 0
// gives an empty shape.
OrtTensor takeOutput(const QlxhIO& out)
{
    QList<qint64> shape;
    if (out.rank > 0)
        shape = QList<qint64>(reinterpret_cast<const qint64*>(out.shape), reinterpret_cast<const qint64*>(out.shape) + out.rank);
    const qint64 count = out.count > 0 ? out.count : 0;
    switch (out.type) {
    case QLXH_TYPE_INT64: {
        const auto* p = static_cast<const qint64*>(out.data);
        return OrtTensor::withInt64s(shape, QList<qint64>(p, p + count));
    }
    case QLXH_TYPE_FLOAT: {
        const auto* p = static_cast<const float*>(out.data);
        return OrtTensor::withFloats(shape, QList<float>(p, p + count));
    }
    // An output of another type keeps its shape but carries no elements.
    default:
        return OrtTensor::withFloats(shape, {});
    }
}

} // namespace

Expected<OrtSession, OrtError> OrtSession::create(const QString& modelPath, qint32 threads)
{
    const auto bound = bootstrap();
    if (!bound)
        return bound.error();

    void* handle = nullptr;
    // The runtime's code travels with the message because OrtError::isModelFault() decides by it
    // whether the file itself is to blame.
    if (qlxh_create_session(QFile::encodeName(modelPath).constData(), threads, &handle) != 0)
        return OrtError::failure(lastError(), qlxh_last_error_code());
    if (!handle)
        return OrtError::failure(QStringLiteral("会话创建失败"));

    // The session takes the handle before the names are read, so its destructor releases the
    // handle on every way out from here.
    OrtSession session;
    session.m_handle = handle;
    session.m_inputNames = readNames(handle, qlxh_input_count(handle), qlxh_input_name);
    session.m_outputNames = readNames(handle, qlxh_output_count(handle), qlxh_output_name);
    return session;
}

OrtSession::OrtSession(OrtSession&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_inputNames(std::move(other.m_inputNames))
    , m_outputNames(std::move(other.m_outputNames))
{
}

OrtSession& OrtSession::operator=(OrtSession&& other) noexcept
{
    // Without this test a self-move would release the handle and then keep the pointer to it.
    if (this != &other) {
        if (m_handle)
            qlxh_release_session(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_inputNames = std::move(other.m_inputNames);
        m_outputNames = std::move(other.m_outputNames);
    }
    return *this;
}

OrtSession::~OrtSession()
{
    if (m_handle)
        qlxh_release_session(m_handle);
}

Expected<OrtTensorMap, OrtError> OrtSession::run(const OrtTensorMap& inputs) const
{
    return run(inputs, m_outputNames);
}

Expected<OrtTensorMap, OrtError> OrtSession::run(const OrtTensorMap& inputs, const QStringList& outputNames) const
{
    // A session that was moved from has a null handle and ends here.
    if (!m_handle)
        return OrtError::failure(QStringLiteral("会话已释放"));

    // Stands in for empty shapes and element arrays: the runtime wants a pointer either way.
    alignas(8) static const unsigned char placeholder[8] = {};

    const qsizetype nIn = m_inputNames.size();
    // Sized once and kept until the call returns: each QlxhIO holds a bare pointer into these byte
    // arrays, which a temporary or a reallocation could leave dangling.
    std::vector<QByteArray> inNames(nIn);
    std::vector<QlxhIO> in(nIn);
    for (qsizetype i = 0; i < nIn; ++i) {
        const QString& name = m_inputNames[i];
        const auto found = inputs.constFind(name);
        // Every input the model declares must be supplied; entries of the map under other names
        // are ignored.
        if (found == inputs.cend())
            return OrtError::failure(QStringLiteral("缺少输入 ") + name);
        const OrtTensor& t = *found;
        const qint64 count = t.elementCount();
        // The shim gets only a pointer and a count, so a tensor of shape {2, 3} with 5 elements
        // must be stopped here, or the runtime would read past its end.
        if (!holds(t, count))
            return OrtError::failure(QStringLiteral("输入 ") + name + QStringLiteral(" 的元素个数与形状不符"));
        inNames[i] = name.toUtf8();
        QlxhIO& io = in[i];
        io.name = inNames[i].constData();
        io.type = OrtDataTypes::rawValue(t.type);
        io.shape = t.shape.isEmpty() ? reinterpret_cast<const int64_t*>(placeholder)
                                     : reinterpret_cast<const int64_t*>(t.shape.constData());
        io.rank = static_cast<int32_t>(t.shape.size());
        // The runtime only reads inputs.
        io.data = const_cast<void*>(count > 0 ? elements(t) : static_cast<const void*>(placeholder));
        io.count = count;
    }

    const qsizetype nOut = outputNames.size();
    std::vector<QByteArray> outNames(nOut);
    // Zeroed so that slots the call does not fill hold null pointers when the loop below inspects
    // and frees them.
    std::vector<QlxhIO> out(nOut, QlxhIO{});
    for (qsizetype i = 0; i < nOut; ++i) {
        outNames[i] = outputNames[i].toUtf8();
        out[i].name = outNames[i].constData();
    }

    const int rc = qlxh_run(m_handle, in.data(), static_cast<int>(nIn), out.data(), static_cast<int>(nOut));
    // Copied before the buffers are freed, so later shim calls cannot change which message is
    // reported.
    const QString failure = rc != 0 ? lastError() : QString();

    OrtTensorMap result;
    // Runs after a failure too, to release whatever was filled in. After a success, an output
    // without data is left out of the result.
    for (qsizetype i = 0; i < nOut; ++i) {
        if (rc == 0 && out[i].data)
            result.insert(outputNames[i], takeOutput(out[i]));
        freeOutput(out[i]);
    }
    // Carries no runtime code, so isModelFault() is false for a failed run.
    if (rc != 0)
        return OrtError::failure(failure);
    return result;
}

Expected<QString, OrtError> OrtSession::bootstrap(const std::optional<QStringList>& libraryPaths)
{
    Binding& b = binding();
    // Held while the candidates are tried, so threads that create sessions at the same time wait
    // and then find the library bound.
    const std::lock_guard<std::mutex> guard(b.lock);
    // Once bound, `libraryPaths` has no effect and the value returned is this text, not a path.
    if (b.bound)
        return QStringLiteral("已加载");

    // A list that is given but empty tries nothing and ends in libraryMissing; the defaults serve
    // only when no list is given.
    const QStringList candidates = libraryPaths ? *libraryPaths : defaultLibraryPaths();
    QStringList tried;
    for (const QString& path : candidates) {
        tried.append(path);
        // The first candidate that loads wins, so order is priority. When none does, `bound` stays
        // false and a later call tries again.
        if (qlxh_init(QFile::encodeName(path).constData()) == 0) {
            b.bound = true;
            return path;
        }
    }
    return OrtError::libraryMissing(tried);
}

QStringList OrtSession::defaultLibraryPaths()
{
    const QString library = QString::fromLatin1(kLibraryName);
    QStringList paths;
    const QString fromEnv = qEnvironmentVariable("QUILLEX_ORT_LIB");
    if (!fromEnv.isEmpty())
        paths.append(fromEnv);

    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!executable.isEmpty()) {
        // For /opt/app/bin/quillex this gives /opt/app/bin/libonnxruntime.so.1 and then
        // /opt/app/lib/quillex/libonnxruntime.so.1. Whether they exist is left to bootstrap().
        const QString folder = QFileInfo(executable).absolutePath();
        paths.append(folder + QLatin1Char('/') + library);
        paths.append(QDir::cleanPath(folder + QStringLiteral("/../lib/quillex/") + library));
    }

    // The macro must expand to a string literal, since it is joined to the next one at compile
    // time.
    paths.append(QStringLiteral(QUILLEX_SOURCE_DIR "/vendor/onnxruntime/") + library);
    return paths;
}

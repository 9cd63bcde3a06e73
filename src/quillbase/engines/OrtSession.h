#pragma once

#include "core/Expected.h"
#include "engines/OrtError.h"
#include "engines/OrtTensor.h"

#include <QString>
#include <QStringList>

#include <optional>

// One loaded ONNX model, run on CPU tensors through the C shim. The runtime library is bound
// once per process (bootstrap) from the first candidate path that works.
//
// Move-only; the session is released with the last owner. A moved-from session has no handle
// and its runs fail with "会话已释放". Sessions of different owners may run in parallel; one
// session may also be run from several threads.
class OrtSession final
{
public:
    // Binds the runtime (bootstrap with the default paths), then loads the model with
    // `threads` intra-op threads (below 1: 4) and reads its input and output names.
    static Expected<OrtSession, OrtError> create(const QString& modelPath, qint32 threads);

    OrtSession(OrtSession&& other) noexcept;
    OrtSession& operator=(OrtSession&& other) noexcept;
    OrtSession(const OrtSession&) = delete;
    OrtSession& operator=(const OrtSession&) = delete;
    ~OrtSession();

    // The shim's session; null once moved from.
    void* handle() const { return m_handle; }

    // In the model's order.
    const QStringList& inputNames() const { return m_inputNames; }
    const QStringList& outputNames() const { return m_outputNames; }

    // Runs the model on `inputs`, which must hold every input the model declares (others are
    // ignored); returns every output that came back, keyed by name. Outputs of element types
    // other than float and int64 (bool included) come back typed float with their shape and no
    // elements. The tensors are passed to the runtime without a copy.
    Expected<OrtTensorMap, OrtError> run(const OrtTensorMap& inputs) const;

    // The same, asking the runtime for the named outputs only (a name the model does not have
    // fails the run): spares copying outputs that the caller does not read.
    Expected<OrtTensorMap, OrtError> run(const OrtTensorMap& inputs, const QStringList& outputNames) const;

    // Binds the runtime library once per process: "已加载" when it is already bound, else the
    // path that worked. `libraryPaths` absent: defaultLibraryPaths(). Thread-safe.
    static Expected<QString, OrtError> bootstrap(const std::optional<QStringList>& libraryPaths = std::nullopt);

    // Where the library is looked for, in order: QUILLEX_ORT_LIB when set and not empty; the
    // executable's folder; its ../lib/quillex; the build's vendor/onnxruntime. Existence is not
    // checked here.
    static QStringList defaultLibraryPaths();

private:
    OrtSession() = default;

    void* m_handle = nullptr;
    QStringList m_inputNames;
    QStringList m_outputNames;
};

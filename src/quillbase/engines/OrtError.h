#pragma once

#include <QString>
#include <QStringList>

// A failure of the ONNX Runtime binding. The descriptions are fixed texts that are never
// translated: they name the runtime's own state or carry its own message.
class OrtError
{
public:
    enum class Kind { libraryMissing, failure };

    // No candidate library could be bound; `triedPaths` in the order they were tried.
    static OrtError libraryMissing(const QStringList& triedPaths);
    // `runtimeCode`: the runtime's own error code (OrtErrorCode), 0 when it gave none.
    static OrtError failure(const QString& message, int runtimeCode = 0);

    Kind kind() const { return m_kind; }
    const QStringList& triedPaths() const { return m_triedPaths; }
    const QString& message() const { return m_message; }
    int runtimeCode() const { return m_runtimeCode; }

    // Whether a model load failed for what the file holds (it does not parse, its graph is
    // invalid, it uses what this runtime does not implement), so that the same file will
    // fail again; not for a file that vanished, a missing library or a lack of memory.
    bool isModelFault() const;

    // "找不到 ONNX Runtime 动态库（已尝试 N 个位置）", or the failure's message.
    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }

    bool operator==(const OrtError&) const = default;

private:
    Kind m_kind = Kind::failure;
    QStringList m_triedPaths;
    QString m_message;
    int m_runtimeCode = 0;
};

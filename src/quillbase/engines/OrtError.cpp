#include "engines/OrtError.h"

OrtError OrtError::libraryMissing(const QStringList& triedPaths)
{
    OrtError e;
    e.m_kind = Kind::libraryMissing;
    e.m_triedPaths = triedPaths;
    return e;
}

OrtError OrtError::failure(const QString& message, int runtimeCode)
{
    OrtError e;
    e.m_kind = Kind::failure;
    e.m_message = message;
    e.m_runtimeCode = runtimeCode;
    return e;
}

bool OrtError::isModelFault() const
{
    // The runtime's codes: 1 FAIL (an opset or IR version it does not take), 2 INVALID_ARGUMENT,
    // 4 NO_MODEL, 7 INVALID_PROTOBUF, 9 NOT_IMPLEMENTED, 10 INVALID_GRAPH. Not 3 NO_SUCHFILE,
    // 5 ENGINE_ERROR, 6 RUNTIME_EXCEPTION (memory among them), 11 EP_FAIL.
    if (m_kind != Kind::failure)
        return false;
    switch (m_runtimeCode) {
    case 1: case 2: case 4: case 7: case 9: case 10:
        return true;
    default:
        return false;
    }
}

QString OrtError::errorDescription() const
{
    switch (m_kind) {
    case Kind::libraryMissing:
        return QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 ") + QString::number(m_triedPaths.size())
            + QStringLiteral(" 个位置）");
    case Kind::failure:
        break;
    }
    return m_message;
}

#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Tensor element types, numbered as the runtime numbers them.
enum class OrtDataType : qint32 { Float = 1, Int64 = 7, Bool = 9 };

namespace OrtDataTypes {
// The type of a runtime code; nothing for codes other than 1, 7 and 9.
std::optional<OrtDataType> fromRawValue(qint32 raw);
inline qint32 rawValue(OrtDataType type) { return static_cast<qint32>(type); }
} // namespace OrtDataTypes

// One CPU tensor: its dimensions and the elements of its type in row-major order. Only the
// array of `type` holds elements; the other two stay empty.
struct OrtTensor
{
    QList<qint64> shape;
    OrtDataType type = OrtDataType::Float;
    QList<float> floats;
    QList<qint64> int64s;
    QList<bool> bools;

    static OrtTensor withFloats(const QList<qint64>& shape, const QList<float>& floats);
    static OrtTensor withInt64s(const QList<qint64>& shape, const QList<qint64>& int64s);
    static OrtTensor withBools(const QList<qint64>& shape, const QList<bool>& bools);

    // The product of the dimensions; 1 for a scalar (empty shape).
    qint64 elementCount() const;

    bool operator==(const OrtTensor&) const = default;
};

// Named tensors, in and out of a run.
using OrtTensorMap = QMap<QString, OrtTensor>;

#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Pictures from outside the program: a path from the command line, a link, a drop, the
// clipboard. Pictures are decoded up to the allocation bound; pictures wider or taller
// than maxSide are read scaled down to it: more detail than that no engine uses, and a
// 36-megapixel picture would cost every later step. Any thread.
namespace PictureFile {

inline constexpr int maxSide = 4096;
// Qt refuses to decode anything above 128 MB of pixels by default, a 6000 x 6000 picture
// among them.
inline constexpr int allocationLimitMB = 1024;

// The picture in the file at `path`; a null image when it holds no decodable picture.
QImage read(const QString& path);

// The picture `device` holds, scaled down to maxSide; a null image when there is none.
QImage decode(QIODevice* device);

// `image` scaled down to maxSide when it is larger; otherwise unchanged.
QImage fitted(const QImage& image);

// Raises Qt's decoding bound (process-wide) to allocationLimitMB; idempotent.
void allowLargePictures();

} // namespace PictureFile

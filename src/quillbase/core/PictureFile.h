#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Pictures from outside the program: a path from the command line, a link, a drop, the
// clipboard. Reading never waits on what a path names (a FIFO, a device, a terminal are
// refused without blocking), reads at most maxBytes, and decodes pictures up to the
// allocation bound. Pictures wider or taller than maxSide are read scaled down to it:
// more detail than that no engine uses, and a 36-megapixel picture would cost every
// later step. Any thread.
namespace PictureFile {

inline constexpr qint64 maxBytes = 256LL * 1024 * 1024;
inline constexpr int maxSide = 4096;
// Qt refuses to decode anything above 128 MB of pixels by default, a 6000 x 6000 picture
// among them.
inline constexpr int allocationLimitMB = 1024;

// The picture in the regular file at `path`; a null image when the path names anything
// else, is larger than maxBytes, or holds no decodable picture.
QImage read(const QString& path);

// The picture `device` holds, scaled down to maxSide; a null image when there is none.
QImage decode(QIODevice* device);

// `image` scaled down to maxSide when it is larger; otherwise unchanged.
QImage fitted(const QImage& image);

// Raises Qt's decoding bound (process-wide) to allocationLimitMB; idempotent.
void allowLargePictures();

} // namespace PictureFile

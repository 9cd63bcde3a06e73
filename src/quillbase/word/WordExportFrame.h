#pragma once

// The parts both insert packages share (internal to WordExport).

#include "formats/ZipStore.h"
#include "word/WordExport.h"

namespace WordExport::Frame {

// The five parts of the common frame around one paragraph's content, then the media parts.
// paragraph: the inside of w:p; relationships: document relationships after rId1.
Expected<QByteArray, Error> package(const QString& paragraph, const QString& relationships, bool picture,
                                    const QList<ZipStore::Entry>& media);

// Writes the bytes atomically as a new package file in the insert folder.
Expected<QString, Error> write(const QByteArray& data);

} // namespace WordExport::Frame

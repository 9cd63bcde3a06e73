#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QMimeData>
#include <QStringList>
#include <QVariant>

// Another program's picture (on the clipboard, or dragged in) as Qt offers it: the bytes of
// its type, and an image object that Qt would decode from them on request, on the asking
// thread. Notes that request in *objectAsked and answers it with nothing.
class ForeignPictureData : public QMimeData
{
public:
    explicit ForeignPictureData(QByteArray png) : m_png(std::move(png)) {}

    bool* objectAsked = nullptr;

    QStringList formats() const override
    {
        return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == QLatin1String("image/png"))
            return m_png;
        if (type == QLatin1String("application/x-qt-image") && objectAsked)
            *objectAsked = true;
        return {};
    }

private:
    QByteArray m_png;
};

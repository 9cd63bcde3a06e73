/*
 * Finds out whether a session bus is reachable by connecting to its Unix socket and closing the
 * connection at once, without speaking D-Bus. available() takes the address list from the
 * environment, or the default socket when that is empty, and tries the entries until one answers.
 * neverLaunch() builds on it and changes the environment only when nothing answered.
 */
#include "core/SessionBus.h"

#include <QByteArray>
#include <QList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>

namespace {

const QByteArray kDisabled = QByteArrayLiteral("disabled:");

// One "key=value" of a D-Bus address entry, percent escapes undone.
std::optional<QByteArray> addressValue(const QByteArray& entry, const QByteArray& key)
{
    const qsizetype colon = entry.indexOf(':');
    // Split before decoding, so an escaped comma stays inside its value: path=/tmp/a%2Cb gives
    // /tmp/a,b.
    for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
        if (pair.startsWith(key + '='))
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
    }
    return std::nullopt;
}

bool unixSocketAnswers(const QByteArray& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0; // an abstract name starts with a zero byte
    if (name.isEmpty() || name.size() + offset >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // An abstract name is exactly as long as this length says, so a closing zero byte is counted
    // only for a path. With sun_path at offset 2, /run/user/1000/bus (18 bytes) gives 2 + 18 + 1 =
    // 21.
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset + name.size()) + (abstract ? 0 : 1));
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

} // namespace

namespace SessionBus {

bool available(QString* why)
{
    QString reason;
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    bool answers = false;
    if (address.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        answers = !runtime.isEmpty() && unixSocketAnswers(runtime + "/bus", false);
        if (!answers)
            reason = QStringLiteral("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    } else {
        for (const QByteArray& entry : address.split(';')) {
            // One such entry decides for the whole list, even after an earlier entry has answered.
            if (entry.startsWith("autolaunch:") || entry == kDisabled) {
                answers = false; // a library would launch a bus for it, or there is none
                break;
            }
            if (!entry.startsWith("unix:"))
                answers = answers || !entry.isEmpty(); // other transports launch nothing
            else if (const auto path = addressValue(entry, "path"))
                answers = answers || unixSocketAnswers(*path, false);
            else if (const auto name = addressValue(entry, "abstract"))
                answers = answers || unixSocketAnswers(*name, true);
        }
        if (!answers)
            reason = QStringLiteral("no D-Bus session bus answers at ") + QString::fromLocal8Bit(address);
    }
    if (why)
        *why = reason;
    return answers;
}

void neverLaunch()
{
    // A second call changes nothing, because available() reads the value set here as no bus.
    if (!available())
        qputenv("DBUS_SESSION_BUS_ADDRESS", kDisabled);
}

} // namespace SessionBus

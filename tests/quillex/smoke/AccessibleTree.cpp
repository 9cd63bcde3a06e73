#include "AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>

#include <functional>
#include <optional>

namespace {

// One accessible object: the bus name of its program and its object path.
struct Reference
{
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(Reference)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

constexpr int callTimeoutMs = 2000;
// A main window has a few hundred objects; more means a runaway tree.
constexpr int maxObjects = 5000;

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");

QDBusMessage call(const QDBusConnection& bus, const Reference& target, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path.path(), interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

QVariant property(const QDBusConnection& bus, const Reference& target, const QString& interface, const QString& name)
{
    const QDBusMessage reply = call(bus, target, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

QList<Reference> children(const QDBusConnection& bus, const Reference& target)
{
    const QDBusMessage reply = call(bus, target, accessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<Reference>>(reply.arguments().first());
}

std::optional<QDBusConnection> accessibilityBus()
{
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(question, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().first().toString(), QStringLiteral("quillex-a11y"));
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// Visits every accessible object of process `pid` in tree order until `visit` returns true.
void walk(qint64 pid, const std::function<bool(const QDBusConnection&, const Reference&)>& visit)
{
    static const std::optional<QDBusConnection> bus = accessibilityBus();
    if (!bus)
        return;
    const Reference registry{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    for (const Reference& program : children(*bus, registry)) {
        if (bus->interface()->servicePid(program.service).value() != pid)
            continue;
        QList<Reference> pending{program};
        QSet<QString> seen;
        while (!pending.isEmpty() && seen.size() < maxObjects) {
            const Reference node = pending.takeFirst();
            if (seen.contains(node.path.path()))
                continue;
            seen.insert(node.path.path());
            if (visit(*bus, node))
                return;
            pending << children(*bus, node);
        }
    }
}

} // namespace

namespace AccessibleTree {

QStringList texts(qint64 pid)
{
    QStringList found;
    walk(pid, [&](const QDBusConnection& bus, const Reference& node) {
        if (const QString name = property(bus, node, accessible, QStringLiteral("Name")).toString(); !name.isEmpty())
            found << name;
        const QDBusMessage interfaces = call(bus, node, accessible, QStringLiteral("GetInterfaces"));
        if (!interfaces.arguments().isEmpty()
            && qdbus_cast<QStringList>(interfaces.arguments().first()).contains(QStringLiteral("org.a11y.atspi.Text"))) {
            const int count = property(bus, node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")).toInt();
            const QDBusMessage text = call(bus, node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                           {0, std::min(count, 100000)});
            if (!text.arguments().isEmpty() && !text.arguments().first().toString().isEmpty())
                found << text.arguments().first().toString();
        }
        return false;
    });
    return found;
}

std::optional<QRect> extents(qint64 pid, const QString& name)
{
    std::optional<QRect> found;
    walk(pid, [&](const QDBusConnection& bus, const Reference& node) {
        if (property(bus, node, accessible, QStringLiteral("Name")).toString() != name)
            return false;
        // Screen coordinates (coordinate type 0).
        const QDBusMessage reply = call(bus, node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                        {QVariant::fromValue(uint(0))});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        if (width <= 0 || height <= 0)
            return false;
        found = QRect(x, y, width, height);
        return true;
    });
    return found;
}

} // namespace AccessibleTree

/*
 * Finds the texts, positions and focus of another process's widgets by asking for them over the
 * accessibility bus. A single shared connection is opened on first use; the programs registered
 * there are filtered by process id, and their objects are walked with a visitor that collects what
 * the public function returns. One walk visits everything level by level, the other goes depth
 * first and skips whatever is below a hidden object. A bus that cannot be reached gives empty
 * results, not an error. watchMenus() has to run before a menu opens for its announcement to be
 * recorded; menuItemExtents() searches those records first and then the program's windows.
 */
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

    // Used by menus.contains() in menuItemExtents(). Both fields count, since different programs
    // use the same object paths.
    bool operator==(const Reference&) const = default;
};

} // namespace

// The macro specialises a Qt template and must stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Reference)

namespace {

// Qt needs both operators to register the type: it marshals a sample to work out the D-Bus
// signature, here a structure of a string and an object path.
QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order in which the operator above writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// The limit for a single call, not for a walk: a walk makes several calls per object, so a program
// that hangs can hold it up for much longer.
constexpr int callTimeoutMs = 2000;
// A main window has a few hundred objects; more means a runaway tree.
constexpr int maxObjects = 5000;

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");

// Blocks the calling thread until the reply or the timeout. A failure also comes back as a
// message, but of another type than ReplyMessage, which is what property(), children() and
// stateWord() test before they read the arguments.
QDBusMessage call(const QDBusConnection& bus, const Reference& target, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path.path(), interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

// An invalid variant stands for failure; callers turn it into an empty string or 0, so an object
// that vanished in the middle of a walk simply matches nothing.
QVariant property(const QDBusConnection& bus, const Reference& target, const QString& interface, const QString& name)
{
    const QDBusMessage reply = call(bus, target, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get returns its value wrapped in a D-Bus variant, so there are two layers to take off before
    // the plain value is reached.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// An object that fails to answer looks like one without children, and the walk goes on with the
// others.
QList<Reference> children(const QDBusConnection& bus, const Reference& target)
{
    const QDBusMessage reply = call(bus, target, accessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<Reference>>(reply.arguments().first());
}

// Accessibility traffic runs on a bus of its own, whose address is asked for on the session bus.
// Without a session bus, or without an answer, there is no connection and the callers find
// nothing.
std::optional<QDBusConnection> accessibilityBus()
{
    // The element type is registered first because the signature of the list is built from it.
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

// ATSPI_STATE_*: bits of the first state word.
constexpr uint focusableBit = 11;
constexpr uint focusedBit = 12;
// Tested together with the focusable bit, so that focusables() leaves out disabled controls.
constexpr uint sensitiveBit = 24;
// As a mask, 1 << 25 is 0x2000000.
constexpr uint showingBit = 25;

// The states come as a list of 32-bit words, and the bits used here, 11 to 25, all lie in the
// first. A failure gives 0, so an object that does not answer counts as hidden and unfocused.
uint stateWord(const QDBusConnection& bus, const Reference& node)
{
    const QDBusMessage reply = call(bus, node, accessible, QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
    return words.isEmpty() ? 0 : words.first();
}

bool isShowing(const QDBusConnection& bus, const Reference& node)
{
    return (stateWord(bus, node) & (1u << showingBit)) != 0;
}

// Connects at the first call and keeps the outcome for the life of the process, a failure
// included: the session bus must be up before anything here is used.
const std::optional<QDBusConnection>& sharedBus()
{
    static const std::optional<QDBusConnection> bus = accessibilityBus();
    return bus;
}

// Visits every accessible object below `roots` in tree order until `visit` returns true;
// true when it did.
bool walkFrom(const QDBusConnection& bus, const QList<Reference>& roots,
              const std::function<bool(const QDBusConnection&, const Reference&)>& visit)
{
    // Taken from the front and extended at the back, this list gives level order: an object is
    // visited before anything deeper than it.
    QList<Reference> pending = roots;
    // Keyed by bus name and path together. It keeps an object reachable by two ways from being
    // visited twice, and a loop in the tree from running forever; its size is also what the object
    // limit is measured by.
    QSet<QString> seen;
    while (!pending.isEmpty() && seen.size() < maxObjects) {
        const Reference node = pending.takeFirst();
        if (seen.contains(node.service + node.path.path()))
            continue;
        seen.insert(node.service + node.path.path());
        if (visit(bus, node))
            return true;
        // Asked for only after the visitor has declined the object, so a hit costs no further
        // call.
        pending << children(bus, node);
    }
    return false;
}

// The accessible applications that process `pid` registered.
QList<Reference> programsOf(const QDBusConnection& bus, qint64 pid)
{
    // The children of the registry's root object are the accessible programs of the whole session,
    // not just those of the process asked for.
    const Reference registry{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    QList<Reference> programs = children(bus, registry);
    // The bus itself is asked who owns each name, so a program is matched by its real process and
    // not by what it calls itself.
    programs.removeIf([&](const Reference& program) { return bus.interface()->servicePid(program.service).value() != pid; });
    return programs;
}

// Visits the accessible objects of process `pid` on screen, in tree order, until `visit`
// returns true: nothing below an object that is not showing (the rows of a closed drop-down
// list keep their states).
void walkShown(qint64 pid, const QString& window,
               const std::function<bool(const QDBusConnection&, const Reference&, uint state)>& visit)
{
    const std::optional<QDBusConnection>& bus = sharedBus();
    if (!bus)
        return;
    for (const Reference& program : programsOf(*bus, pid)) {
        QList<Reference> pending = children(*bus, program);
        // An empty window name means all windows. Otherwise only top-level objects with exactly
        // that name stay, and their contents are not compared with it.
        if (!window.isEmpty()) {
            pending.removeIf([&](const Reference& top) {
                return property(*bus, top, accessible, QStringLiteral("Name")).toString() != window;
            });
        }
        // The limit is counted afresh for each program, and hidden objects count towards it as
        // well.
        for (int visited = 0; !pending.isEmpty() && visited < maxObjects; ++visited) {
            const Reference node = pending.takeFirst();
            // Fetched once and passed on to the visitor, which can test further bits without
            // another call.
            const uint state = stateWord(*bus, node);
            // Skipping before the children are fetched is what drops the whole branch below a
            // hidden object.
            if ((state & (1u << showingBit)) == 0)
                continue;
            if (visit(*bus, node, state))
                return;
            // Children go in front of what is still waiting, which makes the walk depth first:
            // with A and B pending and a1 and a2 below A, the list becomes a1, a2, B. focused()
            // depends on an object coming before its descendants.
            pending = children(*bus, node) + pending;
        }
    }
}

// Visits every accessible object of process `pid` in tree order until `visit` returns true.
void walk(qint64 pid, const std::function<bool(const QDBusConnection&, const Reference&)>& visit)
{
    const std::optional<QDBusConnection>& bus = sharedBus();
    if (!bus)
        return;
    // Ends at the first program in which the visitor is satisfied; the remaining ones are not
    // walked.
    for (const Reference& program : programsOf(*bus, pid)) {
        if (walkFrom(*bus, {program}, visit))
            return;
    }
}

QString roleName(const QDBusConnection& bus, const Reference& node)
{
    const QDBusMessage reply = call(bus, node, accessible, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

// Screen coordinates (coordinate type 0) of a showing object with an area.
std::optional<QRect> screenExtents(const QDBusConnection& bus, const Reference& node)
{
    // A closed menu's items and hidden widgets stay in the tree: only what is showing counts.
    if (!isShowing(bus, node))
        return std::nullopt;
    const QDBusMessage reply = call(bus, node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                    {QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Declared const because QDBusArgument chooses by constness: the const beginStructure() opens
    // a structure for reading, the other one for writing.
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    // An object without an area has no place to point at, so it is treated like one that is not on
    // screen.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QRect(x, y, width, height);
}

// Keeps the objects the programs announce as shown; the menus among them are the open ones.
class ShownObjects : public QObject
{
    Q_OBJECT

public:
    // Nothing is taken out when an object is hidden again, so a reader has to ask for its present
    // state before using an entry.
    QList<Reference> newestFirst;

public slots:
    // Takes the whole message because the object is identified by its sender and path, not by the
    // arguments. Those hold the name of the state and then 1 when it was switched on; other
    // states, and "showing" switched off, are ignored.
    void stateChanged(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("showing") || arguments.at(1).toInt() != 1)
            return;
        newestFirst.prepend(Reference{message.service(), QDBusObjectPath(message.path())});
        // Keeps the 500 latest announcements and drops the oldest, so a long run neither grows the
        // list nor lengthens the search much.
        if (newestFirst.size() > 500)
            newestFirst.removeLast();
    }
};

ShownObjects& shownObjects()
{
    static ShownObjects objects;
    return objects;
}

} // namespace

namespace AccessibleTree {

QStringList texts(qint64 pid)
{
    QStringList found;
    // The visitor returns false throughout, so the whole tree is read. This walk also descends
    // below hidden objects, which is why each object is tested for itself.
    walk(pid, [&](const QDBusConnection& bus, const Reference& node) {
        // A hidden widget stays in the tree (a button in another's place, a pane not chosen,
        // a closed menu's items): only what is on screen counts.
        if (!isShowing(bus, node))
            return false;
        if (const QString name = property(bus, node, accessible, QStringLiteral("Name")).toString(); !name.isEmpty())
            found << name;
        const QDBusMessage interfaces = call(bus, node, accessible, QStringLiteral("GetInterfaces"));
        // Only objects that offer the text interface are asked for their content. One object can
        // therefore add two entries, its name and then its text.
        if (!interfaces.arguments().isEmpty()
            && qdbus_cast<QStringList>(interfaces.arguments().first()).contains(QStringLiteral("org.a11y.atspi.Text"))) {
            // A failed read gives 0 and so asks for an empty range. The upper end is capped: a
            // text of 250,000 characters is read up to 100,000.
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

std::optional<QRect> extents(qint64 pid, const QString& name, const QString& role)
{
    std::optional<QRect> found;
    walk(pid, [&](const QDBusConnection& bus, const Reference& node) {
        if (property(bus, node, accessible, QStringLiteral("Name")).toString() != name)
            return false;
        // The role is asked for only once the name has matched, which saves a call for nearly
        // every other object. An empty role accepts any.
        if (!role.isEmpty() && roleName(bus, node) != role)
            return false;
        found = screenExtents(bus, node);
        // A match that is hidden or has no area does not end the search, so a visible object of
        // the same name further on can still be found.
        return found.has_value();
    });
    return found;
}

QList<Object> focusables(qint64 pid, const QString& window)
{
    QList<Object> found;
    walkShown(pid, window, [&](const QDBusConnection& bus, const Reference& node, uint state) {
        // Both bits come from the state word already fetched by the walk, so objects that fail the
        // test cost no extra call.
        if ((state & (1u << focusableBit)) == 0 || (state & (1u << sensitiveBit)) == 0)
            return false;
        if (const std::optional<QRect> where = screenExtents(bus, node))
            found.append({property(bus, node, accessible, QStringLiteral("Name")).toString(), roleName(bus, node), *where});
        return false;
    });
    return found;
}

std::optional<Object> focused(qint64 pid)
{
    std::optional<Object> found;
    // Children come after their parents: the last one focused is the innermost.
    walkShown(pid, QString(), [&](const QDBusConnection& bus, const Reference& node, uint state) {
        if ((state & (1u << focusedBit)) == 0)
            return false;
        // A focused object without an area does not replace one found earlier, so the result
        // always has a usable rectangle.
        if (const std::optional<QRect> where = screenExtents(bus, node))
            found = Object{property(bus, node, accessible, QStringLiteral("Name")).toString(), roleName(bus, node), *where};
        return false;
    });
    return found;
}

void watchMenus()
{
    // Two flags, because the two steps can fail separately: a later call repeats only what has not
    // yet succeeded, and once registered is set, calls return at once.
    static bool listening = false;
    static bool registered = false;
    const std::optional<QDBusConnection>& bus = sharedBus();
    if (registered || !bus)
        return;
    // The shared connection is const while connect() is not. A copy of a QDBusConnection refers to
    // the same underlying connection, so the subscription outlives this variable.
    QDBusConnection connection = *bus;
    // Empty service and path match any sender. Subscribing comes before the request to the
    // registry, so no event set off by it is missed. The slot is reached through the event loop,
    // which has to run before an announcement shows up in the list.
    if (!listening)
        listening = connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                       QStringLiteral("StateChanged"), &shownObjects(), SLOT(stateChanged(QDBusMessage)));
    // Programs send the state changes only while someone has asked the registry for them;
    // the registry may start only with the first program.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                      QStringLiteral("/org/a11y/atspi/registry"),
                                                      QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    ask.setArguments({QStringLiteral("object:state-changed")});
    // Stays false while the registry does not answer, so that the next call asks again; the
    // listening flag then prevents a second subscription.
    registered = connection.call(ask, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::optional<QRect> menuItemExtents(qint64 pid, const QString& name)
{
    const std::optional<QDBusConnection>& bus = sharedBus();
    if (!bus)
        return std::nullopt;
    QList<Reference> menus;
    // Newest first, so the menu opened last is searched before those opened earlier.
    for (const Reference& shown : shownObjects().newestFirst) {
        if (bus->interface()->servicePid(shown.service).value() != pid)
            continue;
        const QString role = roleName(*bus, shown);
        // Announcements outlive the menus they were made for, so the present state decides whether
        // a menu is still open.
        if ((role == QStringLiteral("popup menu") || role == QStringLiteral("menu")) && isShowing(*bus, shown))
            menus << shown;
    }
    // A menu whose showing was not announced (the registry slow to pass it on, on a loaded
    // machine) is looked for among the program's windows too.
    for (const Reference& program : programsOf(*bus, pid)) {
        for (const Reference& top : children(*bus, program)) {
            const QString role = roleName(*bus, top);
            // Menus already found through their announcement are not added again, and the others
            // come after them in the search.
            if ((role == QStringLiteral("popup menu") || role == QStringLiteral("menu")) && isShowing(*bus, top)
                && !menus.contains(top))
                menus << top;
        }
    }
    std::optional<QRect> found;
    // All open menus are the roots of one level-order walk, so items directly in a menu are looked
    // at before those deeper down.
    walkFrom(*bus, menus, [&](const QDBusConnection& bus, const Reference& node) {
        // The role is compared as well, so that a menu with the same title as the wanted item is
        // passed over.
        if (property(bus, node, accessible, QStringLiteral("Name")).toString() != name || roleName(bus, node) != QStringLiteral("menu item"))
            return false;
        found = screenExtents(bus, node);
        return found.has_value();
    });
    return found;
}

} // namespace AccessibleTree

#include "AccessibleTree.moc"

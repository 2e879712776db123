#include "PlayerEject.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStorageInfo>
#include <QVariantMap>

namespace velmora {

namespace {

// The texts' context in the translation catalogue.
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(PlayerEject)
};

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Unmounting flushes what is still to be written: that may take a while on a slow player.
constexpr int kCallTimeoutMs = 120000;

// Calls method on object with the arguments; false with the bus's words in error.
bool Call(const QString& object, const QString& interface, const QString& method,
          const QVariantList& arguments, QDBusMessage& reply, QString& error) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object, interface, method);
    call.setArguments(arguments);
    reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    return true;
}

}  // namespace

bool TUDisks2Ejector::Eject(const QString& path, QString& error) {
    if (!QDBusConnection::systemBus().isConnected()) {
        error = Tr::tr("The system bus cannot be reached, so the player cannot be ejected from here.");
        return false;
    }
    const QStorageInfo storage(path);
    if (!storage.isValid()) {
        error = Tr::tr("No mounted file system holds %1.").arg(path);
        return false;
    }
    const QString device = QString::fromLocal8Bit(storage.device());

    // The UDisks2 object of the block device that holds the player.
    QDBusMessage reply;
    QVariantMap wanted{{QStringLiteral("path"), device}};
    if (!Call(kManagerPath, kManager, QStringLiteral("ResolveDevice"), {wanted, QVariantMap()}, reply, error))
        return false;
    const QList<QDBusObjectPath> blocks = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
    if (blocks.isEmpty()) {
        error = Tr::tr("The system does not know the device %1.").arg(device);
        return false;
    }
    const QString block = blocks.first().path();

    if (!Call(block, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()}, reply, error)) return false;

    // The drive behind the block device, powered off where it can be (a USB
    // player), else ejected.
    if (!Call(block, kProperties, QStringLiteral("Get"), {kBlock, QStringLiteral("Drive")}, reply, error))
        return false;
    const QString drive =
        qdbus_cast<QDBusObjectPath>(reply.arguments().value(0).value<QDBusVariant>().variant()).path();
    if (drive.isEmpty() || drive == QLatin1String("/")) return true;  // unmounted is enough
    if (!Call(drive, kProperties, QStringLiteral("Get"), {kDrive, QStringLiteral("CanPowerOff")}, reply,
              error))
        return false;
    const bool canPowerOff = reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    return Call(drive, kDrive, canPowerOff ? QStringLiteral("PowerOff") : QStringLiteral("Eject"),
                {QVariantMap()}, reply, error);
}

std::unique_ptr<TPlayerEjector> MakePlayerEjector() {
    return std::make_unique<TUDisks2Ejector>();
}

}  // namespace velmora

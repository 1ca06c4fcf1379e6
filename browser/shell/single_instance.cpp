/*
 * Turns the program's arguments into places to open, then settles over the session bus whether
 * this process runs on or gives those places to one already there. claim covers both sides: it
 * either puts this object on the bus under the shared name, or calls Open, and AddSongs when
 * asked, on the object that holds the name. Those two slots run in the receiving process and pass
 * the work to onOpen and onAddSongs from its event loop.
 */
#include "browser/shell/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include <filesystem>

namespace shell {

namespace fs = std::filesystem;

namespace {

// How long a start waits for the running Quorvel to take its files.
constexpr int kHandOnMs = 10'000;

}  // namespace

StartRequest requestOfArguments(int argc, char** argv) {
    StartRequest request;
    std::vector<ringtones::NamedPlace>& places = request.places;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty()) continue;
        if (argument == kAddSongsOption) {
            request.addSongs = true;
            continue;
        }
        // An address as a file manager may give it, or a path.
        if (argument.find("://") != std::string::npos) {
            for (ringtones::NamedPlace& place : ringtones::readUriList(argument))
                places.push_back(std::move(place));
            continue;
        }
        std::error_code error;
        // The receiving process may have another working folder, so a relative path is made
        // absolute here: in /music, "a/../b.mp3" becomes /music/b.mp3. lexically_normal works on
        // the text alone, so the file need not exist.
        fs::path path = fs::absolute(fs::path(argument), error);
        if (error) path = argument;
        places.push_back({path.lexically_normal(), argument});
    }
    return request;
}

SingleInstance::Start SingleInstance::claim(const StartRequest& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return Start::alone;
    const QString service = QString::fromLatin1(kInstanceService);
    const auto registered =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        // Holding the name with no object behind it would leave later starts calling something
        // that cannot answer, so a failure here gives the name back.
        if (bus.registerObject(QString::fromLatin1(kInstancePath), this,
                               QDBusConnection::ExportScriptableSlots))
            return Start::first;
        (void)bus.interface()->unregisterService(service);
        return Start::alone;
    }
    QStringList addresses;
    for (const ringtones::NamedPlace& place : request.places)
        addresses << QString::fromStdString(place.path ? ringtones::fileAddress(*place.path)
                                                       : place.address);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kInstancePath),
                                                       QString::fromLatin1(kInstanceInterface),
                                                       QStringLiteral("Open"));
    call << addresses;
    // Open is sent even with an empty list. An error, or no answer within kHandOnMs, leaves this
    // start on its own; the result of AddSongs is dropped, since the files are already taken by
    // then.
    if (bus.call(call, QDBus::Block, kHandOnMs).type() != QDBusMessage::ReplyMessage)
        return Start::alone;
    if (request.addSongs)
        (void)bus.call(QDBusMessage::createMethodCall(service, QString::fromLatin1(kInstancePath),
                                                      QString::fromLatin1(kInstanceInterface),
                                                      QStringLiteral("AddSongs")),
                       QDBus::Block, kHandOnMs);
    return Start::handedOn;
}

void SingleInstance::AddSongs() {
    QTimer::singleShot(0, this, [this] {
        if (onAddSongs) onAddSongs();
    });
}

void SingleInstance::Open(const QStringList& addresses) {
    std::vector<ringtones::NamedPlace> places;
    for (const QString& address : addresses) {
        const std::string bytes = address.toStdString();
        // Each address gives exactly one place: if reading it yields none or several, its bytes
        // are kept whole, without a path.
        std::vector<ringtones::NamedPlace> read = ringtones::readUriList(bytes);
        if (read.size() == 1)
            places.push_back(std::move(read.front()));
        else
            places.push_back({std::nullopt, bytes});
    }
    // Opened once the call is answered: the start that made it ends at once.
    QTimer::singleShot(0, this, [this, places] {
        if (onOpen) onOpen(places);
    });
}

}  // namespace shell

/*
 * Packs and unpacks the drag payloads used inside the window. Encode writes a version, this
 * process's id, the owner's address as a number, the labels and the play list flag into a
 * QDataStream. Decode reads these back and rejects the payload unless the stream, version, process
 * id and owner all match. ReadDragPayload checks the song rows format before the play list node
 * format, and DroppedLocalPaths takes local file paths from URL drops.
 */
#include "DragPayload.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

namespace velmora {

namespace {

constexpr quint32 kPayloadVersion = 1;

QByteArray Encode(const void* owner, const QStringList& labels, bool isPlaylist) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The field order here must match the read order in Decode; changing it calls for a new
    // kPayloadVersion.
    out << kPayloadVersion << static_cast<qint64>(QCoreApplication::applicationPid())
        << static_cast<quint64>(reinterpret_cast<quintptr>(owner)) << labels << isPlaylist;
    return bytes;
}

std::optional<TDragPayload> Decode(const QByteArray& bytes, const void* owner, TDragSource source) {
    QDataStream in(bytes);
    quint32 version = 0;
    qint64 pid = 0;
    quint64 ownerToken = 0;
    TDragPayload payload;
    payload.Source = source;
    in >> version >> pid >> ownerToken >> payload.Labels >> payload.IsPlaylist;
    // Truncated or foreign bytes leave the stream in an error state, so the payload is refused
    // before any field is used.
    if (in.status() != QDataStream::Ok || version != kPayloadVersion) return std::nullopt;
    if (pid != QCoreApplication::applicationPid() ||
        ownerToken != static_cast<quint64>(reinterpret_cast<quintptr>(owner)))
        return std::nullopt;
    return payload;
}

}  // namespace

QMimeData* MakeSongRowsMimeData(const void* owner, const QStringList& fileNames) {
    // The new object is returned unowned; whoever receives it has to delete it or pass it to
    // something that does.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kSongRowsMimeType), Encode(owner, fileNames, false));
    return data;
}

QMimeData* MakePlaylistNodeMimeData(const void* owner, const QString& label, bool isPlaylist) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPlaylistNodeMimeType), Encode(owner, {label}, isPlaylist));
    return data;
}

std::optional<TDragPayload> ReadDragPayload(const QMimeData* data, const void* owner) {
    if (!data) return std::nullopt;
    const QString songRows = QString::fromLatin1(kSongRowsMimeType);
    const QString playlistNode = QString::fromLatin1(kPlaylistNodeMimeType);
    if (data->hasFormat(songRows)) return Decode(data->data(songRows), owner, TDragSource::SongList);
    if (data->hasFormat(playlistNode))
        return Decode(data->data(playlistNode), owner, TDragSource::PlaylistTree);
    return std::nullopt;
}

std::vector<std::string> DroppedLocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QString path = url.toLocalFile();
        // A folder URL may end in "/"; its name is the last part of the path.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        if (!path.isEmpty()) paths.push_back(path.toStdString());
    }
    return paths;
}

}  // namespace velmora

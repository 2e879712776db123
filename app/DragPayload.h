// What a drag inside the window carries: a typed MIME payload that says which
// control it came from (the song list or the play list tree) and what it holds
// (the dragged songs' file names, or the dragged node's label). The payload is
// bound to the window that made it, so a drag from another program or another
// window never acts on this window's selection. Files dropped from outside
// arrive as URLs of local files.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/Catalogue.h"

class QMimeData;

namespace velmora {

inline constexpr const char* kSongRowsMimeType = "application/x-velmora-song-rows";
inline constexpr const char* kPlaylistNodeMimeType = "application/x-velmora-playlist-node";

struct TDragPayload {
    TDragSource Source = TDragSource::Other;
    QStringList Labels;       // song list: the file names in display order; tree: the node's label
    bool IsPlaylist = false;  // tree: a play list node rather than an entry
};

// Payloads of a drag from the song list and from the play list tree of the
// window identified by owner.
QMimeData* MakeSongRowsMimeData(const void* owner, const QStringList& fileNames);
QMimeData* MakePlaylistNodeMimeData(const void* owner, const QString& label, bool isPlaylist);

// The payload of a drag that this process's window owner started; nullopt for
// anything else (a foreign or damaged payload included).
std::optional<TDragPayload> ReadDragPayload(const QMimeData* data, const void* owner);

// The local files and folders of a drop from outside, in the order given; other
// URLs are left out.
std::vector<std::string> DroppedLocalPaths(const QMimeData* data);

}  // namespace velmora

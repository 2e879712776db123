// What the window tests over a real player need: a player folder under a
// temporary drive root, song files written by the catalogue's demo writers or
// copied from the fixtures, the window with its catalogue over that folder,
// and a direct look into MyDb through SQLite (not through the engine under test).
#pragma once

#include <sqlite3.h>

#include "corvutil/CorvReg.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestEnv.h"
#include "app/Main.h"
#include "app/PlaylistItemModel.h"
#include "app/PlaylistTreeView.h"
#include "app/SongListView.h"
#include "app/StatusBar.h"
#include "core/DemoPlayer.h"

namespace velmora::test {

// Rows of a query run straight on a database file: one row a string, values
// separated by "|", NULL as "". A failed query gives one row "error: ...".
inline QStringList QueryDb(const QString& dbPath, const QString& sql) {
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("error: cannot open ") + dbPath;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// A song to write into the player: an MP3 of one second with these tags.
struct TSongFile {
    QString Name;
    QString Title;
    QString Artist = QStringLiteral("Artist");
    QString Album = QStringLiteral("Album");
    int Track = 1;
};

// A player folder D/_system/media/audio under a temporary drive root, and a
// window over it (the directory monitor stopped; a test starts it when it wants
// it). The typed directory is the player's, so no search runs.
class TPlayerWindow {
  public:
    TPlayerWindow() {
        AudioDir = Env.MakePlayerDrive(QStringLiteral("D"));
        Env.SetDriveRoots({Env.Path(QStringLiteral("D"))});
        // These tests are about what a deletion does; the question before it has
        // tests of its own, which turn it back on.
        WriteRegInteger("Settings", "ConfirmDelete", 0);
    }

    QString Song(const QString& name) const { return AudioDir + QLatin1Char('/') + name; }
    QString Db() const { return Song(QStringLiteral("MyDb")); }

    static bool WriteSong(const QString& path, const TSongFile& song) {
        TDemoMp3 mp3;
        mp3.Seconds = 1;
        mp3.BitRateKbps = 32;
        mp3.Title = song.Title.toStdString();
        mp3.Artist = song.Artist.toStdString();
        mp3.Album = song.Album.toStdString();
        mp3.Year = "2001";
        mp3.Track = song.Track;
        mp3.GenreIndex = 17;
        return WriteSilentMp3(path.toStdString(), mp3);
    }
    bool WriteSong(const TSongFile& song) const { return WriteSong(Song(song.Name), song); }
    bool WriteSongs(const std::vector<TSongFile>& songs) const {
        for (const TSongFile& song : songs)
            if (!WriteSong(song)) return false;
        return true;
    }
    // A fixture file of tests/fixtures/audio copied to path.
    static bool CopyFixture(const QString& fixture, const QString& path) {
        QFile::remove(path);
        return QFile::copy(QStringLiteral(VELMORA_FIXTURES_DIR "/audio/") + fixture, path);
    }

    // Makes the window over the player and rebuilds the database from the files
    // (the rebuild also fills the song list; the tree shows the play lists of
    // the new database, and the imported ones after a play list refresh).
    void Open(bool show = true) {
        Form = MakeForm();
        Form->EditDir->setText(AudioDir);
        Form->RefreshAllHook = [] {};  // the first activation's refresh is the rebuild's
        Form->RefreshPlaylistsHook = [] {};
        if (show) {
            Form->resize(900, 500);
            ShowActive(*Form);
        }
        Form->RefreshAllHook = nullptr;
        Form->RefreshPlaylistsHook = nullptr;
        // A MyDb the test made beforehand is to be replaced: the rebuild's question is answered yes.
        AnswerQuestions(QMessageBox::Yes, [this] { Form->ButtonRebuildClick(); });
        Form->RefreshPlaylists();
    }

    TCatalogue& Catalogue() const { return *Form->Catalogue; }
    TSongListView& List() const { return *Form->ListView1; }
    TPlaylistTreeView& Tree() const { return *Form->TreeViewPlaylists; }

    // The texts of a song list column (1 = "File Name"), in display order.
    QStringList Column(int column) const {
        QStringList texts;
        const QAbstractItemModel* model = List().model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    QStringList ListNames() const { return Column(1); }
    QStringList SortedListNames() const {
        QStringList names = ListNames();
        names.sort();
        return names;
    }
    // The row showing a file, or -1.
    int RowOf(const QString& fileName) const { return static_cast<int>(ListNames().indexOf(fileName)); }
    // Selects exactly these files' rows.
    void SelectFiles(const QStringList& fileNames) const {
        QItemSelectionModel* selection = List().selectionModel();
        selection->clearSelection();
        for (const QString& name : fileNames) {
            const int row = RowOf(name);
            if (row < 0) qFatal("no row for %s", qPrintable(name));
            selection->select(List().model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Every header mark, as column -> image index, for the columns that have one.
    QMap<int, int> HeaderMarks() const {
        QMap<int, int> marks;
        for (int c = 0; c < List().columnCount(); ++c)
            if (List().ColumnImage(c) >= 0) marks.insert(c, List().ColumnImage(c));
        return marks;
    }

    QStringList Query(const QString& sql) const { return QueryDb(Db(), sql); }
    QStringList DbFileNames() const {
        return Query(QStringLiteral("select cFileName from songTable order by cFileName;"));
    }
    // The entries of the stored play list id, in order.
    QStringList DbEntries(int playlistId) const {
        return Query(QStringLiteral("select s.cFileName from playsongTable p left join songTable s on "
                                    "s.iSongId = p.iSongId where p.iPlaylistId = %1 order by p.iOrderNr;")
                         .arg(playlistId));
    }
    QStringList DbPlaylists() const {
        return Query(
            QStringLiteral("select iPlaylistId, cPlaylistName from playlistTable order by iPlaylistId;"));
    }

    // The tree as text: "name" for a play list, "  entry" for each of its songs.
    QStringList TreeText() const {
        QStringList lines;
        const TPlaylistTree& tree = Catalogue().Playlists;
        for (size_t i = 0; i < tree.TopLevelCount(); ++i) {
            const TPlaylistNode* playlist = tree.TopLevel(i);
            lines << QString::fromStdString(playlist->Label());
            for (size_t k = 0; k < playlist->ChildCount(); ++k)
                lines << QStringLiteral("  ") + QString::fromStdString(playlist->Child(k)->Label());
        }
        return lines;
    }
    TPlaylistNode* Playlist(const QString& name) const {
        const TPlaylistTree& tree = Catalogue().Playlists;
        for (size_t i = 0; i < tree.TopLevelCount(); ++i)
            if (QString::fromStdString(tree.TopLevel(i)->Label()) == name) return tree.TopLevel(i);
        return nullptr;
    }
    TPlaylistNode* Entry(const QString& playlist, const QString& fileName) const {
        TPlaylistNode* node = Playlist(playlist);
        for (size_t k = 0; node && k < node->ChildCount(); ++k)
            if (QString::fromStdString(node->Child(k)->Label()) == fileName) return node->Child(k);
        return nullptr;
    }
    QModelIndex IndexOf(const TPlaylistNode* node) const { return Tree().PlaylistModel()->IndexOf(node); }
    // Selects a node as a press on it would, and shows it.
    void SelectNode(const TPlaylistNode* node) const {
        const QModelIndex index = IndexOf(node);
        if (index.parent().isValid()) Tree().expand(index.parent());
        Tree().selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    // The centre of a node in the tree's viewport (expanding its play list).
    QPoint PointOf(const TPlaylistNode* node) const {
        const QModelIndex index = IndexOf(node);
        if (index.parent().isValid()) Tree().expand(index.parent());
        return Tree().visualRect(index).center();
    }
    // A point of the tree's viewport below the last node.
    QPoint EmptySpace() const {
        const QPoint point(10, Tree().viewport()->height() - 3);
        if (Tree().indexAt(point).isValid()) qFatal("the tree has no empty space left");
        return point;
    }

    TGuiTestEnv Env;
    QString AudioDir;
    std::unique_ptr<TForm1> Form;
};

}  // namespace velmora::test

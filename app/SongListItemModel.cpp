/*
 * Presents the catalogue's song list as a flat Qt table. The constructor registers this model as
 * an observer of the list, and the destructor removes it. Each catalogue notification becomes the
 * matching Qt begin/end call or signal, so attached views and proxies stay in step. Cell text is
 * read on demand from the held row. Column captions come from a fixed list, and each column can
 * carry a header picture.
 */
#include "SongListItemModel.h"

#include <QCoreApplication>
#include <iterator>

namespace velmora {

namespace {

// The catalogue's column captions, listed here for the translation catalogue.
constexpr const char* kCaptions[] = {
    QT_TRANSLATE_NOOP("SongList", "ImageColumn"),
    QT_TRANSLATE_NOOP("SongList", "File Name"),
    QT_TRANSLATE_NOOP("SongList", "Title"),
    QT_TRANSLATE_NOOP("SongList", "Artist"),
    QT_TRANSLATE_NOOP("SongList", "Album"),
    QT_TRANSLATE_NOOP("SongList", "Track"),
    QT_TRANSLATE_NOOP("SongList", "Genre"),
    QT_TRANSLATE_NOOP("SongList", "Length (Seconds)"),
    QT_TRANSLATE_NOOP("SongList", "Year"),
    QT_TRANSLATE_NOOP("SongList", "Bitrate (Kbit/sec)"),
    QT_TRANSLATE_NOOP("SongList", "Sample Rate (Hz)"),
    QT_TRANSLATE_NOOP("SongList", "File Size (K)"),
};
// A column added without a caption fails to compile here.
static_assert(std::size(kCaptions) == TSongListItemModel::ColumnCount);

QString Caption(int section) {
    // The catalogue's caption is the text; the list above gives its translation.
    return QCoreApplication::translate("SongList", kSongListCaptions[section]);
}

}  // namespace

// headerIcons_ holds one entry per column, so any section that passes the range checks indexes it
// safely.
TSongListItemModel::TSongListItemModel(TSongListModel& songs, QObject* parent)
    : QAbstractTableModel(parent), songs_(songs), headerIcons_(ColumnCount) {
    songs_.AddObserver(this);
}

TSongListItemModel::~TSongListItemModel() {
    songs_.RemoveObserver(this);
}

int TSongListItemModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(songs_.RowCount());
}

int TSongListItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSongListItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const size_t row = static_cast<size_t>(index.row());
    // A view can ask for a row past the end while the list is changing; such rows yield no data.
    if (row >= songs_.RowCount()) return {};
    const int column = index.column();
    // Column 0 shows the row's caption, which is always empty.
    if (column == 0) return QString::fromStdString(TSongListRow::Caption);
    // Column c shows sub-item c - 1. For example, column 3 reads sub-item 2, and any column past
    // the last sub-item gives nothing.
    if (column - 1 >= SongSubItemCount) return {};
    char buffer[24];
    const std::string_view text = songs_.HeldRow(row).TextView(column - 1, buffer);
    // The text is copied into a QString while buffer is still in scope.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TSongListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return Caption(section);
    // A narrow column cuts its caption; the tool tip names it whole. The picture
    // column has no caption to show.
    if (role == Qt::ToolTipRole && section > 0) return Caption(section);
    // A header picture is returned only once one has been set through setHeaderData.
    if (role == Qt::DecorationRole && !headerIcons_[section].isNull()) return headerIcons_[section];
    return {};
}

bool TSongListItemModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                       int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount || role != Qt::DecorationRole)
        return false;
    // A value that holds no icon gives a null QIcon, which clears that column's picture.
    headerIcons_[section] = value.value<QIcon>();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TSongListItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells are never editable; drag is enabled so the view can start drags of song rows.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

void TSongListItemModel::RowsAboutToBeInserted(size_t first, size_t last) {
    // Each begin call here is closed by the matching later notification, so the catalogue must
    // announce a change before making it.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
}

void TSongListItemModel::RowsInserted(size_t, size_t) {
    endInsertRows();
}

void TSongListItemModel::RowsChanged(size_t first, size_t last) {
    // A change marks every column of the affected rows, from column 0 to the last.
    emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), columnCount() - 1));
}

void TSongListItemModel::RowsAboutToBeRemoved(size_t first, size_t last) {
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
}

void TSongListItemModel::RowsRemoved(size_t, size_t) {
    endRemoveRows();
}

void TSongListItemModel::ModelAboutToBeReset() {
    beginResetModel();
}

void TSongListItemModel::ModelReset() {
    endResetModel();
}

void TSongListItemModel::LayoutAboutToBeChanged() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Each persistent index at old row r moves to newRowOfOld[r] in the same column. For example, with
// {2, 0, 1}, an index at row 0 moves to row 2. Indexes beyond the vector become invalid.
void TSongListItemModel::LayoutChanged(const std::vector<size_t>& newRowOfOld) {
    // Selection and current row follow their rows to the new places.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const size_t oldRow = static_cast<size_t>(index.row());
        after << (oldRow < newRowOfOld.size()
                      ? createIndex(static_cast<int>(newRowOfOld[oldRow]), index.column())
                      : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace velmora

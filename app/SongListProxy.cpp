#include "SongListProxy.h"

#include "SongListItemModel.h"

#include <climits>

namespace velmora {

namespace {

// The filter looks in "File Name", "Title", "Artist" and "Album"; this
// separator, which no folded text holds, follows each, so that a match never
// spans two columns.
constexpr QChar kColumnEnd(0x1F);

}  // namespace

TSongListProxy::TSongListProxy(TSongListItemModel* songs, QObject* parent)
    : QSortFilterProxyModel(parent), songs_(songs) {
    // Connected before the proxy itself follows the rows, so that it never asks
    // the filter about a row whose texts were kept for another.
    const auto forget = [this] { ForgetHaystacks(); };
    connect(songs, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
    connect(songs, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(songs, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(songs, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(songs, &QAbstractItemModel::dataChanged, this, forget);
    // The places of the rows shown before, kept in step with the rows.
    connect(songs, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (static_cast<size_t>(first) <= shownBefore_.size())
                    shownBefore_.insert(shownBefore_.begin() + first, static_cast<size_t>(last - first + 1),
                                        INT_MAX);
            });
    connect(songs, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (static_cast<size_t>(last) < shownBefore_.size())
                    shownBefore_.erase(shownBefore_.begin() + first, shownBefore_.begin() + last + 1);
            });
    connect(songs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { shownBefore_.clear(); });
    connect(songs, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { shownBefore_.clear(); });
    setSourceModel(songs);
    setDynamicSortFilter(true);
    sort(-1);
}

void TSongListProxy::SortByColumn(int column) {
    // Equal rows keep the order shown now; rows the filter hides keep theirs.
    shownBefore_.resize(static_cast<size_t>(songs_->rowCount()), INT_MAX);
    for (int row = 0; row < rowCount(); ++row) shownBefore_[SourceRow(row)] = row;
    sortedColumn_ = column;
    // Compare carries the direction; a sort by the same column again would be
    // taken for no change, so the catalogue's order comes first.
    if (sortColumn() == column) sort(-1);
    sort(column, Qt::AscendingOrder);
}

bool TSongListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const size_t a = static_cast<size_t>(left.row()), b = static_cast<size_t>(right.row());
    if (Compare) {
        const int order = Compare(a, b);
        if (order != 0) return order < 0;
    }
    const int placeA = a < shownBefore_.size() ? shownBefore_[a] : INT_MAX;
    const int placeB = b < shownBefore_.size() ? shownBefore_[b] : INT_MAX;
    return placeA != placeB ? placeA < placeB : a < b;
}

QString TSongListProxy::Folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) bare.append(c);
    return bare.toCaseFolded();
}

void TSongListProxy::SetFilterText(const QString& text) {
    if (text == filterText_) return;
    filterText_ = text;
    foldedFilter_ = Folded(text.trimmed());
    invalidateRowsFilter();
}

const QString& TSongListProxy::Haystack(int sourceRow) const {
    const size_t row = static_cast<size_t>(sourceRow);
    if (haystacks_.size() <= row) {
        haystacks_.resize(static_cast<size_t>(songs_->rowCount()));
        haystackMade_.resize(haystacks_.size(), false);
    }
    if (!haystackMade_[row]) {
        const TSongRow& song = songs_->Songs().HeldRow(row);
        char buffer[24];
        QString texts;
        for (int subItem : {SubFileName, SubTitle}) {
            const std::string_view text = song.TextView(subItem, buffer);
            texts += QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            texts += kColumnEnd;
        }
        haystacks_[row] = Folded(texts);
        haystackMade_[row] = true;
    }
    return haystacks_[row];
}

const QString& TSongListProxy::FoldedName(const TSharedName& name) const {
    auto it = foldedNames_.find(name.Identity());
    if (it == foldedNames_.end()) {
        const std::string_view text = name.Text();
        QString folded = Folded(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        it = foldedNames_.emplace(name.Identity(), std::pair(name, std::move(folded))).first;
    }
    return it->second.second;
}

void TSongListProxy::ForgetHaystacks() const {
    haystacks_.clear();
    haystackMade_.clear();
    foldedNames_.clear();
}

bool TSongListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (foldedFilter_.isEmpty() || sourceParent.isValid()) return true;
    if (sourceRow < 0 || sourceRow >= songs_->rowCount()) return false;
    const TSongRow& song = songs_->Songs().HeldRow(static_cast<size_t>(sourceRow));
    const QString& artist = FoldedName(song.Name(SubArtist));
    const QString& album = FoldedName(song.Name(SubAlbum));
    // Folding works character by character, so the columns folded one by one
    // are the folded columns joined. A filter that holds the separator itself
    // is looked for in the columns joined.
    if (foldedFilter_.contains(kColumnEnd))
        return (Haystack(sourceRow) + artist + kColumnEnd + album + kColumnEnd).contains(foldedFilter_);
    return Haystack(sourceRow).contains(foldedFilter_) || artist.contains(foldedFilter_) ||
           album.contains(foldedFilter_);
}

size_t TSongListProxy::SourceRow(int proxyRow) const {
    return static_cast<size_t>(mapToSource(index(proxyRow, 0)).row());
}

int TSongListProxy::ProxyRow(size_t sourceRow) const {
    return mapFromSource(songs_->index(static_cast<int>(sourceRow), 0)).row();
}

}  // namespace velmora

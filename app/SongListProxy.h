// What the song list shows of the catalogue's rows: the rows the filter box
// lets through, in the order of the sort column. Both follow every change of
// the rows as it happens (a refresh, a drop, the folder monitor), so new rows
// land in their place and the header mark always matches the order shown. The
// comparison is the catalogue's; the rows themselves stay where the catalogue
// keeps them.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/SongListModel.h"

namespace velmora {

class TSongListItemModel;

class TSongListProxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TSongListProxy(TSongListItemModel* songs, QObject* parent = nullptr);

    // Negative when the row at source row a goes before the one at b.
    std::function<int(size_t a, size_t b)> Compare;

    // Sorts by this column (0-based) with Compare; -1 shows the catalogue's order.
    // Sorting again by the same column applies a changed direction. Rows that
    // compare equal keep the order they were shown in, so sorting by one column
    // and then another sorts by both.
    void SortByColumn(int column);
    int SortedColumn() const { return sortedColumn_; }

    // Shows only the rows whose title, artist, album or file name contain the
    // text, ignoring case and accents; an empty text shows every row.
    void SetFilterText(const QString& text);
    QString FilterText() const { return filterText_; }
    // The text as the filter compares it: accents gone, case folded.
    static QString Folded(const QString& text);

    // The catalogue's row shown at a row of the list, and back (-1: not shown).
    size_t SourceRow(int proxyRow) const;
    int ProxyRow(size_t sourceRow) const;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    // The folded file name and title of each catalogue row, made when first
    // needed and dropped whenever the rows change; an artist's or album's
    // folded text is made once for every row that shows it.
    const QString& Haystack(int sourceRow) const;
    const QString& FoldedName(const TSharedName& name) const;
    void ForgetHaystacks() const;

    TSongListItemModel* songs_;
    int sortedColumn_ = -1;
    // Each catalogue row's place in the order shown before the last sort; rows
    // added since come after all of those.
    std::vector<int> shownBefore_;
    QString filterText_;
    QString foldedFilter_;
    mutable std::vector<QString> haystacks_;
    mutable std::vector<bool> haystackMade_;
    // By the name's identity; the name is held so that its identity stays its own.
    mutable std::unordered_map<const void*, std::pair<TSharedName, QString>> foldedNames_;
};

}  // namespace velmora
